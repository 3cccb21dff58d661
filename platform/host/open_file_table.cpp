// The host's open-file table: the descriptors it still owns closed, and unplaced copies
// discarded, when it goes or when no handle is left for them.
#include "platform/host/open_file_table.h"

#include <unistd.h>

namespace kovalix {

int CloseDescriptor(OpenedFile& file) {
  if (file.sharedFd) {
    file.sharedFd.reset();
    return 0;
  }
  return ::close(file.fd);
}

OpenFileTable::~OpenFileTable() {
  files_.ForEach([](OpenedFile& file) {
    (void)CloseDescriptor(file);
    if (file.pendingCopy) DiscardPendingCopy(*file.pendingCopy);
  });
}

DosResult<FileHandle> OpenFileTable::Add(OpenedFile&& file) {
  const DosResult<FileHandle> handle = files_.Add(file);
  if (!handle) {
    (void)CloseDescriptor(file);
    if (file.pendingCopy) DiscardPendingCopy(*file.pendingCopy);
  }
  return handle;
}

bool OpenFileTable::WritesTo(HostFileIdentity file, HostActions& actions) {
  return files_.Any([file, &actions](OpenedFile& opened) {
    if (!opened.CanWrite()) return false;
    if (!opened.identity) {
      struct stat status{};
      if (actions.StatusOf(opened.fd, status) != 0) return false;
      opened.identity = IdentityOf(status);
    }
    return *opened.identity == file;
  });
}

}  // namespace kovalix
