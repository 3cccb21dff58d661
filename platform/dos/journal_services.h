#pragma once

// The journal that the Linux tool keeps when asked (--journal FILE): a host file that each step of
// a run is written to before it is taken and again once it is done, with the host's facts about
// the files it works on, so that the step can be checked and reversed later. Like the run log it
// is no DOS service and stands beside the bundle of those.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/dos_types.h"

namespace kovalix {

// A time as the host keeps it: seconds and nanoseconds since 1970 (UTC).
struct HostTime {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend bool operator==(const HostTime&, const HostTime&) = default;
};

// A file or directory as the host has it, with what its journal needs to find it again, tell
// whether it has changed and give it back as it was.
struct JournaledFile {
  std::string path;  // the host path, absolute
  bool exists = true;  // false: nothing stands at the path, and the rest is empty
  HostFileIdentity identity;
  std::uint64_t size = 0;
  std::uint32_t mode = 0;  // type and permission bits
  std::uint32_t owner = 0;
  std::uint32_t group = 0;
  HostTime access;
  HostTime modification;
  HostTime change;
  // Its attributes of the user namespace, each name with its value.
  std::vector<std::pair<std::string, std::string>> userAttributes;
};

// Where an append through a handle went: the offset it began at, and the bytes of the file that
// were there before it (a Ctrl-Z that ended the text, and what stood behind it), which it wrote over.
struct AppendPlace {
  std::uint64_t offset = 0;
  std::string overwritten;
};

class JournalServices {
 public:
  virtual ~JournalServices() = default;

  // Appends the lines, each with its LF, at the journal's end in one write, so that they are whole
  // or not there and the lines of runs that share the journal never mix. Lines whose last announces
  // a step (announces) are on the disk before this returns when moves are synced. Gives the host's
  // words for the failure when the lines were not written whole.
  [[nodiscard]] virtual std::expected<void, std::string> AppendLine(std::string_view lines, bool announces) = 0;

  // Appends the lines as AppendLine does, their last announcing a copy: when moves are synced they
  // are on the disk before the copy takes its name in OUTPUTDIR (FileServices::PlaceCopy), which
  // may let them go to the disk alongside the copy's own data, and before any later lines are
  // appended. A failure of that later sync fails the placement, and then the next append.
  [[nodiscard]] virtual std::expected<void, std::string> AppendLinesBeforeCopy(std::string_view lines) = 0;

  // Every byte the journal holds now, lines of other runs and of earlier ones included. Gives the
  // host's words for the failure when it cannot be read.
  [[nodiscard]] virtual std::expected<std::string, std::string> ReadJournal() = 0;

  // The file or directory that the DOS path names now, as the host has it (a link as the last
  // component is itself described), with its user attributes when asked for; where nothing stands
  // there, its host path alone (exists false). The error when the path leads nowhere.
  [[nodiscard]] virtual DosResult<JournaledFile> DescribeFile(std::string_view path, bool withAttributes) = 0;

  // The source that the DOS path names and that the run holds for its move
  // (FileServices::HoldSource), taken as the snapshot shows it: as DescribeFile describes it with
  // its user attributes, from what the hold keeps of it where it can be.
  [[nodiscard]] virtual DosResult<JournaledFile> DescribeHeldSource(std::string_view path, const FileSnapshot& snapshot) = 0;

  // The size of the open file now.
  [[nodiscard]] virtual DosResult<std::uint64_t> OpenFileSize(FileHandle handle) = 0;

  // Where the last append through the open handle (FileServices::AppendWhole) went, once it was
  // whole. InvalidFunction when the handle has made none.
  [[nodiscard]] virtual DosResult<AppendPlace> LastAppend(FileHandle handle) = 0;

  // Keeps the ordinary file that the DOS path names beside the journal under the name given (a
  // hard link to it, or a copy with its mode, owner, times and user attributes where no link can
  // be made), so that an undo can give it back once another file has taken its place. Gives the
  // host path it is kept at, or the host's words for why it cannot be kept.
  [[nodiscard]] virtual std::expected<std::string, std::string> KeepFile(std::string_view path, std::string_view name) = 0;

  // The number of this process on the host, which tells one run's lines from another's.
  [[nodiscard]] virtual std::uint32_t ProcessId() = 0;

  // Whether a run (or an undo) of the process of that number is under way on this journal now,
  // as another program tells it while that run goes on; false where the host cannot tell.
  [[nodiscard]] virtual bool RunIsUnderWay(std::uint32_t processId) = 0;
};

}  // namespace kovalix
