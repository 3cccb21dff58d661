// The delete of a source after its copy: only the file that was copied, and only while nothing has
// changed it since.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "platform/dos_path.h"
#include "platform/host_attributes.h"
#include "platform/host_files.h"
#include "platform/path_resolution.h"

namespace kovalix {
namespace {

[[nodiscard]] HostFileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

[[nodiscard]] FileSnapshot SnapshotOf(const struct stat& status, const struct stat& directory, std::string hostName) {
  return FileSnapshot{IdentityOf(status),  static_cast<std::uint64_t>(status.st_size), status.st_ctim.tv_sec,
                      status.st_ctim.tv_nsec, IdentityOf(directory), std::move(hostName)};
}

// A descriptor of the directory, which stays the directory it was, whatever is renamed later.
class DirectoryHandle {
 public:
  explicit DirectoryHandle(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~DirectoryHandle() {
    if (fd_ >= 0) ::close(fd_);
  }
  DirectoryHandle(const DirectoryHandle&) = delete;
  DirectoryHandle& operator=(const DirectoryHandle&) = delete;

  [[nodiscard]] int fd() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

DosResult<FileSnapshot> HostFiles::TakeFileSnapshot(std::string_view text) {
  snapshotEntry_.reset();
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (IsExpandedMemoryDevice(*path)) return std::unexpected(DosError::FileNotFound);
  auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists() || entry->name.empty()) return std::unexpected(DosError::FileNotFound);
  // A lookup that found no link under the name has the name's own status already.
  struct stat status = *entry->status;
  if (entry->nameIsLink && ::lstat(entry->path.c_str(), &status) != 0) {
    if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  snapshotEntry_ = SnapshotEntry{std::string(text), entry->path, status};
  return SnapshotOf(status, entry->directory.status, entry->name);
}

// The window that remains: a file renamed over the entry between the last look at it and the unlink
// is deleted in place of the one that was copied. The host offers no unlink that names the file.
DosResult<UnchangedDelete> HostFiles::DeleteUnchangedFile(std::string_view text, const FileSnapshot& snapshot) {
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  // The directory resolved before is opened and checked through its handle, which answers what a
  // stat of its path would; only when the handle shows another directory is it resolved afresh.
  std::optional<DirectoryHandle> handle;
  std::string directoryPath;
  struct stat directoryStatus{};
  if (const DirectoryIndex::ResolvedDirectory* before = KeptResolution(index_, *path)) {
    handle.emplace(before->hostPath);
    if (handle->fd() >= 0 && ::fstat(handle->fd(), &directoryStatus) == 0 && directoryStatus.st_dev == before->device &&
        directoryStatus.st_ino == before->inode) {
      directoryPath = before->hostPath;
    } else {
      handle.reset();
    }
  }
  if (!handle) {
    auto directory = ResolveDirectories(index_, *path);
    if (!directory) return std::unexpected(directory.error());
    handle.emplace(directory->path);
    if (handle->fd() < 0) return std::unexpected(HostError(errno, HostCall::Other));
    if (::fstat(handle->fd(), &directoryStatus) != 0) return std::unexpected(HostError(errno, HostCall::Other));
    directoryPath = std::move(directory->path);
  }
  if (IdentityOf(directoryStatus) != snapshot.directory) return UnchangedDelete::FileChanged;

  struct stat status{};
  if (::fstatat(handle->fd(), snapshot.hostName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  if (SnapshotOf(status, directoryStatus, snapshot.hostName) != snapshot) return UnchangedDelete::FileChanged;
  // DOS deletes only ordinary files: a directory, a hidden or a system file is not found, and
  // what is no file at all (a link, a device) is refused.
  if (S_ISDIR(status.st_mode)) return std::unexpected(DosError::FileNotFound);
  if (!S_ISREG(status.st_mode)) return std::unexpected(DosError::AccessDenied);
  const std::uint8_t attributes = index_.AttributesOf(JoinHostPath(directoryPath, snapshot.hostName), status);
  if ((attributes & (kAttributeHidden | kAttributeSystem)) != 0) return std::unexpected(DosError::FileNotFound);
  if ((attributes & kAttributeReadOnly) != 0) return std::unexpected(DosError::AccessDenied);
  if (::unlinkat(handle->fd(), snapshot.hostName.c_str(), 0) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  index_.NoteRemoved(directoryPath, directoryStatus, snapshot.hostName);
  return UnchangedDelete::Deleted;
}

}  // namespace kovalix
