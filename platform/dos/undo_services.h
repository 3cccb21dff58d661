#pragma once

// What an undo (--undo FILE) does on the host, named by the host paths its journal keeps: it
// looks at files, gives a moved file back to its directory as it was, takes records out of a
// master directory file in place and puts a listing back. Like the journal, no DOS service.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/dos/journal_services.h"
#include "platform/dos/record_removal.h"

namespace kovalix {

class UndoServices {
 public:
  virtual ~UndoServices() = default;

  // What stands at the host path now (a link there is itself described); none when nothing does.
  [[nodiscard]] virtual std::optional<JournaledFile> Describe(const std::string& path) = 0;

  // Every byte of the file at the host path; none when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> ReadWhole(const std::string& path) = 0;

  // Gives the file at from the name to, never over a file there, as the same file where both lie
  // on one file system (else as a copy, the file at from removed once it is whole), then as's
  // mode, owner, group, user attributes and both times. Gives the host's words for a failure.
  [[nodiscard]] virtual std::expected<void, std::string> MoveBack(const std::string& from, const std::string& to,
                                                                  const JournaledFile& as) = 0;

  // Gives the file at the host path both times of as (its access time, which a copy's read moved,
  // and its modification time), while it is still the file of that identity and that size.
  [[nodiscard]] virtual std::expected<void, std::string> RestoreTimes(const std::string& path,
                                                                      const JournaledFile& as) = 0;

  // Removes the file at the host path while it is still the file of that identity.
  [[nodiscard]] virtual std::expected<void, std::string> Remove(const std::string& path,
                                                                const HostFileIdentity& identity) = 0;

  // Takes the records out of the file at the host path (RemoveRecords), while it is the file of
  // that identity: in place, the same file, under the lock its appends take, its bytes on the disk
  // before this returns. Gives for each record whether it was taken out.
  [[nodiscard]] virtual std::expected<std::vector<bool>, std::string> TakeOutRecords(
      const std::string& path, const HostFileIdentity& identity, std::span<const RecordToRemove> records) = 0;

  // Puts a file holding bytes in the place of the file at the host path, whole, in one step, with
  // that file's mode, owner and group; where a link stands there, in the place of the file it
  // leads to.
  [[nodiscard]] virtual std::expected<void, std::string> ReplaceWhole(const std::string& path,
                                                                      const std::string& bytes) = 0;
};

}  // namespace kovalix
