#pragma once

// The journal's lines read back (see driver/journal.h for their format): each line's run, event
// and fields, the values as the bytes they stand for.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/journal_services.h"

namespace kovalix {

struct JournalEvent {
  std::string run;
  std::string event;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of the key's first field; null when the line has none.
  [[nodiscard]] const std::string* Find(std::string_view key) const;
};

// The lines of one entry of a journaled run: each step announced, and whether it was done.
struct JournaledEntry {
  const JournalEvent* copy = nullptr;
  const JournalEvent* copied = nullptr;
  const JournalEvent* record = nullptr;
  const JournalEvent* recorded = nullptr;
  bool notCopied = false;
  bool deleted = false;
};

// One run of the journal: its first line, its entries' lines by row in the order it took them,
// its rewrite, and whether it ended, was finished by a later run, or was taken back.
struct JournaledRun {
  const JournalEvent* begin = nullptr;
  const JournalEvent* rewrite = nullptr;
  const JournalEvent* rewritten = nullptr;
  bool listingLeft = false;
  bool ended = false;
  bool finished = false;
  bool undone = false;
  std::vector<std::size_t> rows;
  std::map<std::size_t, JournaledEntry> entries;
};

// The runs of the journal's lines that began in it, in the order they began. The lines stay the
// events' own: the runs point into them.
[[nodiscard]] std::vector<JournaledRun> JournaledRuns(const std::vector<JournalEvent>& events);

// The process a run's name gives ("PID@TIME", or "PID.N@TIME" for a run that another resumed);
// none for a name of another form.
[[nodiscard]] std::optional<std::uint32_t> JournalRunProcess(std::string_view run);
// When the run the name gives began, as the log writes times.
[[nodiscard]] std::string JournalRunBegan(std::string_view run);

// The number, identity ("DEVICE:INODE") or time ("SECONDS.NANOSECONDS") a field holds; none when
// the line has no such field or it holds something else.
[[nodiscard]] std::optional<std::uint64_t> JournalNumber(const std::string* text, int base = 10);
[[nodiscard]] std::optional<HostFileIdentity> JournalIdentity(const std::string* text);
// An identity as the journal writes it.
[[nodiscard]] std::string IdentityText(const HostFileIdentity& identity);
[[nodiscard]] std::optional<HostTime> JournalTime(const std::string* text);

// The bytes a journal value stands for; none when it is no value a journal writes.
[[nodiscard]] std::optional<std::string> ReadJournalValue(std::string_view value);

// One line, without its LF, taken apart; none when it is not a line of this format's version.
[[nodiscard]] std::optional<JournalEvent> ReadJournalLine(std::string_view line);

// Why a file that begins with these bytes (its first line, or as much of it as was read) is no
// journal of this format; none where it is one. A file is known as a journal by its first line,
// which is one of this version's; an empty file is a journal with no lines yet, and a first line
// without its LF (cut short as it was written) is one where it begins as this version's lines do.
[[nodiscard]] std::optional<std::string> NotAJournal(std::string_view head);

// Every whole line of the journal's bytes that is one of this version's, in their order. A last
// line without its LF was cut short and is not read.
[[nodiscard]] std::vector<JournalEvent> ReadJournalLines(std::string_view bytes);

}  // namespace kovalix
