// The open-file table: the lowest free handle for each file, and the descriptors it still owns
// closed, and unplaced copies discarded, when it goes.
#include "platform/host/open_file_table.h"

#include <unistd.h>

#include <algorithm>
#include <utility>

namespace kovalix {

OpenFileTable::~OpenFileTable() {
  for (const std::optional<OpenedFile>& file : files_) {
    if (file) ::close(file->fd);
    if (file && file->pendingCopy) DiscardPendingCopy(*file->pendingCopy);
  }
}

DosResult<FileHandle> OpenFileTable::Add(OpenedFile&& file) {
  const auto free = std::ranges::find_if(files_, [](const std::optional<OpenedFile>& file) { return !file; });
  if (free == files_.end()) {
    ::close(file.fd);
    if (file.pendingCopy) DiscardPendingCopy(*file.pendingCopy);
    return std::unexpected(DosError::TooManyOpenFiles);
  }
  *free = std::move(file);
  return static_cast<FileHandle>(kFirstFileHandle + (free - files_.begin()));
}

OpenedFile* OpenFileTable::Find(FileHandle handle) {
  if (handle < kFirstFileHandle || handle - kFirstFileHandle >= static_cast<int>(files_.size())) return nullptr;
  std::optional<OpenedFile>& file = files_[handle - kFirstFileHandle];
  return file ? &*file : nullptr;
}

std::optional<OpenedFile> OpenFileTable::Remove(FileHandle handle) {
  OpenedFile* file = Find(handle);
  if (file == nullptr) return std::nullopt;
  std::optional<OpenedFile> removed = std::move(*file);
  files_[handle - kFirstFileHandle].reset();
  return removed;
}

bool OpenFileTable::WritesTo(HostFileIdentity file) {
  return std::ranges::any_of(files_, [file](std::optional<OpenedFile>& opened) {
    if (!opened || !opened->CanWrite()) return false;
    if (!opened->identity) {
      struct stat status{};
      if (::fstat(opened->fd, &status) != 0) return false;
      opened->identity = HostFileIdentity{status.st_dev, status.st_ino};
    }
    return *opened->identity == file;
  });
}

}  // namespace kovalix
