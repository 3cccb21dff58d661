// The delete of a source after its copy: only the file that was copied, and only while nothing has
// changed it since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/host/entry.h"
#include "platform/host/file_refusals.h"
#include "platform/host/attributes.h"
#include "platform/host/file_snapshot.h"
#include "platform/host/files.h"
#include "platform/host/path_resolution.h"

namespace kovalix {
namespace {

// Lets go of the lease on a file, if one is held, when it goes out of scope.
class LeaseRelease {
 public:
  explicit LeaseRelease(SourceLease* lease) : lease_(lease) {}
  ~LeaseRelease() {
    if (lease_ != nullptr) lease_->Release();
  }
  LeaseRelease(const LeaseRelease&) = delete;
  LeaseRelease& operator=(const LeaseRelease&) = delete;

 private:
  SourceLease* lease_;
};

}  // namespace

DosResult<FileSnapshot> HostFiles::TakeFileSnapshot(std::string_view text) {
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  // A check of the same path just before (IdentifyPath) has looked the entry up already.
  std::optional<HostEntry> looked = index_.TakeLookup(path->Key());
  auto entry = looked ? DosResult<HostEntry>(std::move(*looked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  return SnapshotOfEntry(index_, *entry);
}

// The windows that remain, between the last look at the entry and the unlink: a file renamed over
// the entry then is deleted in place of the one that was copied (the host offers no unlink that
// names the file), and a program that opens the source for writing then waits for the lease, which
// is let go of after the unlink, and writes into the deleted file.
DosResult<UnchangedDelete> HostFiles::DeleteUnchangedFile(std::string_view text, const FileSnapshot& snapshot) {
  // The copied source's lease is let go of once its delete is done, whatever it did.
  SourceLease* const lease = heldLeases_.On(snapshot.identity);
  const LeaseRelease release{lease};
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  // The directory the run holds for the path, which stays the directory it was whatever is renamed.
  auto directory = ResolveDirectories(index_, *path);
  if (!directory) return std::unexpected(directory.error());
  if (IdentityOf(directory->status) != snapshot.directory) return UnchangedDelete::FileChanged;

  const std::string reach = directory->Reach(snapshot.hostName);
  struct stat status{};
  if (index_.Actions().Status(directory->fd, reach.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  if (SnapshotOf(status, directory->status, snapshot.hostName) != snapshot) return UnchangedDelete::FileChanged;
  if (auto refused = DeleteRefusal(status, index_.AttributesOf(*directory, snapshot.hostName, status)); !refused) {
    return std::unexpected(refused.error());
  }
  // A program that has opened the source for writing since its copy began keeps it.
  if (lease != nullptr && lease->Broken()) return UnchangedDelete::FileChanged;
  if (index_.Actions().Unlink(directory->fd, reach.c_str()) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  index_.NoteRemoved(*directory, snapshot.hostName);
  return UnchangedDelete::Deleted;
}

}  // namespace kovalix
