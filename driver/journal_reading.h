#pragma once

// The journal's lines read back (see driver/journal.h for their format): each line's run, event
// and fields, the values as the bytes they stand for.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovalix {

struct JournalEvent {
  std::string run;
  std::string event;
  std::vector<std::pair<std::string, std::string>> fields;

  // The value of the key's first field; null when the line has none.
  [[nodiscard]] const std::string* Find(std::string_view key) const;
};

// The bytes a journal value stands for; none when it is no value a journal writes.
[[nodiscard]] std::optional<std::string> ReadJournalValue(std::string_view value);

// One line, without its LF, taken apart; none when it is not a line of this format's version.
[[nodiscard]] std::optional<JournalEvent> ReadJournalLine(std::string_view line);

// Every whole line of the journal's bytes that is one of this version's, in their order. A last
// line without its LF was cut short and is not read.
[[nodiscard]] std::vector<JournalEvent> ReadJournalLines(std::string_view bytes);

}  // namespace kovalix
