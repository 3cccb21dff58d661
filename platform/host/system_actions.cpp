// The host's actions: each the system call itself.
#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/actions.h"
#include "platform/host/copy.h"

namespace kovalix {
namespace {

// Passes each request straight to the host and keeps no state of its own, so one object serves
// every caller. Failures of the system calls come back as -1 with errno set, which callers such as
// the undo read before making another call.
class HostSystemActions final : public HostActions {
 public:
  int Open(int at, const char* path, int flags, mode_t mode) override { return ::openat(at, path, flags, mode); }
  int Status(int at, const char* path, struct stat& status, int flags) override {
    return ::fstatat(at, path, &status, flags);
  }
  int StatusOf(int fd, struct stat& status) override { return ::fstat(fd, &status); }
  int Link(int fd, int at, const char* path) override {
    // /proc names the open file for an unprivileged link; without /proc only a privileged one works.
    char procPath[40];
    // The 14 characters of the prefix, at most 11 for an int and the closing null make 26, within
    // the 40.
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, at, path, AT_SYMLINK_FOLLOW) == 0) return 0;
    // Other errors, such as EEXIST for a name already taken, are final.
    if (errno != ENOENT) return -1;
    return ::linkat(fd, "", at, path, AT_EMPTY_PATH);
  }
  int Rename(int at, const char* from, const char* to) override { return ::renameat(at, from, at, to); }
  int RenameWithoutReplacing(int at, const char* from, const char* to) override {
    // An existing target gives EEXIST; EINVAL, from a file system without this flag, sends
    // PutWhereNoneIs to link and unlink instead.
    return ::renameat2(at, from, at, to, RENAME_NOREPLACE);
  }
  int OpenForFacts(int at, const char* path, int flags) override { return ::openat(at, path, flags); }
  int Unlink(int at, const char* path) override { return ::unlinkat(at, path, 0); }
  int Lock(int fd, int operation) override { return ::flock(fd, operation); }
  int SyncNames(int fd) override { return ::fsync(fd); }
  int Reserve(int fd, off_t start, off_t length) override {
    // Blocks are set aside without st_size growing past the data written.
    return ::fallocate(fd, FALLOC_FL_KEEP_SIZE, start, length);
  }
  std::uint64_t CopyRest(int source, int destination, const struct stat& sourceStatus) override {
    return CopyInHost(source, destination, sourceStatus);
  }
  const ChangedNames* NamesChangedIn(const struct stat&) override { return nullptr; }
};

}  // namespace

HostActions& SystemActions() {
  static HostSystemActions actions;
  return actions;
}

}  // namespace kovalix
