// The snapshot of a file as a lookup found it.
#include "platform/host/file_snapshot.h"

#include <fcntl.h>

#include <cerrno>
#include <utility>

#include "platform/host/entry.h"
#include "platform/host/errors.h"

namespace kovalix {

FileSnapshot SnapshotOf(const struct stat& status, const struct stat& directory, std::string hostName) {
  return FileSnapshot{IdentityOf(status),     static_cast<std::uint64_t>(status.st_size),
                      status.st_ctim.tv_sec,  status.st_ctim.tv_nsec,
                      status.st_mtim.tv_sec,  status.st_mtim.tv_nsec,
                      IdentityOf(directory),  std::move(hostName),
                      status.st_mode};
}

DosResult<FileSnapshot> SnapshotOfEntry(DirectoryIndex& index, const HostEntry& entry) {
  if (!entry.Exists() || entry.name.empty()) return std::unexpected(DosError::FileNotFound);
  // A lookup that found no link under the name has the name's own status already.
  struct stat status = *entry.status;
  if (entry.nameIsLink &&
      index.Actions().Status(entry.directory.fd, entry.Reach().c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
    return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
  }
  return SnapshotOf(status, entry.directory.status, entry.name);
}

}  // namespace kovalix
