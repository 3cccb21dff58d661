#pragma once

// What an undo (--undo FILE) does on the host, named by the host paths its journal keeps: it
// looks at files, gives a moved file back to its directory as it was and takes records out of a
// master directory file in place (the listing goes back through the files, as the run's rewrite
// puts it in place). Like the journal, no DOS service.

#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/journal_services.h"
#include "platform/dos/record_removal.h"

namespace kovalix {

class UndoServices {
 public:
  virtual ~UndoServices() = default;

  // What stands at the host path now (a link there is itself described), without its user
  // attributes; none when nothing does.
  [[nodiscard]] virtual std::optional<JournaledFile> Describe(const std::string& path) = 0;

  // Every byte of the file at the host path; none when it cannot be read.
  [[nodiscard]] virtual std::optional<std::string> ReadWhole(const std::string& path) = 0;

  // Gives the file at from the name to, never over a file there, as the same file where both lie
  // on one file system (renamed, or linked where the file system takes no rename that refuses to
  // replace), then as's mode, owner, group, user attributes and both times. Across file
  // systems, a copy with those takes the name once it is whole, and the file at from is removed
  // after; a copy a stopped undo had already put there whole (the same bytes and modification
  // time) is kept. Gives the host's words for a failure.
  [[nodiscard]] virtual std::expected<void, std::string> MoveBack(const std::string& from, const std::string& to,
                                                                  const JournaledFile& as) = 0;

  // Gives the file at from back at to in the place of the file there, while that is still the file
  // of the identity over: first made whole beside to under a name of its own, with as's mode,
  // owner, group, user attributes and both times (the same file where a link can be made, else a
  // copy), then renamed over it; the file at from goes once it is in place. Where it cannot be
  // made whole beside, or the file at to is another, the file at to stays as it is. A file of that
  // name that an undo stopped on the way left goes first. Gives the host's words for a failure.
  [[nodiscard]] virtual std::expected<void, std::string> MoveBackOver(const std::string& from, const std::string& to,
                                                                      const HostFileIdentity& over,
                                                                      const JournaledFile& as) = 0;

  // Gives the file at the host path, while it is still the file of that identity, as's mode,
  // owner, group, user attributes and both times, as MoveBack does: for a file an undo stopped on
  // the way had given back before it could.
  [[nodiscard]] virtual std::expected<void, std::string> Restore(const std::string& path,
                                                                 const HostFileIdentity& identity,
                                                                 const JournaledFile& as) = 0;

  // Gives the file at the host path both times of as (its access time, which a copy's read moved,
  // and its modification time), while it is still the file of that identity and that size.
  [[nodiscard]] virtual std::expected<void, std::string> RestoreTimes(const std::string& path,
                                                                      const JournaledFile& as) = 0;

  // Removes the file at the host path while it is still the file of that identity.
  [[nodiscard]] virtual std::expected<void, std::string> Remove(const std::string& path,
                                                                const HostFileIdentity& identity) = 0;

  // Called under the master file's lock with the change a removal of records is about to make
  // (and the count of records it takes out), before the file is touched; gives false to have the
  // file left as it is.
  using AnnounceChange = std::function<bool(const TailChange& change, std::size_t records)>;

  // Takes the records out of the file at the host path (RemoveRecords), while it is the file of
  // that identity: in place, the same file, under the lock its appends take, its bytes on the disk
  // before this returns. The change is announced before it is made. Gives for each record whether
  // it was taken out.
  [[nodiscard]] virtual std::expected<std::vector<bool>, std::string> TakeOutRecords(
      const std::string& path, const HostFileIdentity& identity, std::span<const RecordToRemove> records,
      const AnnounceChange& announce) = 0;

  // Finishes a change of the file at the host path that an undo announced and was stopped in
  // (FinishedChange), while it is the file of that identity: in place, under the same lock, on the
  // disk before this returns. Gives the host's words, or "changed since" where the file holds
  // neither the old bytes nor the new ones at the change's offset, and is left.
  [[nodiscard]] virtual std::expected<void, std::string> FinishChange(const std::string& path,
                                                                      const HostFileIdentity& identity,
                                                                      const TailChange& change) = 0;
};

}  // namespace kovalix
