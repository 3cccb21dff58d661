// One run at a time per INPUTDIR and per OUTPUTDIR: a run holds an exclusive lock (flock) on each
// directory itself, not on a file in it, since the listing is replaced by its rewrite.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos/dos_path.h"
#include "platform/host/files.h"
#include "platform/host/path_resolution.h"

namespace kovalix {
namespace {

struct LockableDirectory {
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
  bool owned = false;  // opened for the lock alone; otherwise the descriptor the index holds for the run
};

void Release(const LockableDirectory& directory) {
  if (directory.owned) ::close(directory.fd);
}

// The directory a DOS directory path names, to be locked: the descriptor the run holds for it,
// the one every later call works through, or one opened for the lock when none is held; none
// when there is none to lock: the path names no directory, or one that may not be read.
[[nodiscard]] std::optional<LockableDirectory> OpenLockable(DirectoryIndex& index, std::string_view text) {
  auto path = index.Parse(text);
  if (!path) return std::nullopt;
  // The path names the directory itself, as later paths in it name it.
  path->TakeNameAsDirectory();
  const auto directory = ResolveDirectories(index, *path);
  if (!directory) return std::nullopt;
  if (directory->fd != AT_FDCWD) {
    return LockableDirectory{directory->fd, directory->status.st_dev, directory->status.st_ino};
  }
  const int fd = ::openat(directory->fd, directory->Reach("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat status{};
  if (::fstat(fd, &status) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  return LockableDirectory{fd, status.st_dev, status.st_ino, true};
}

// Both directories, once each (INPUTDIR and OUTPUTDIR may be one), in the order of their device
// and inode numbers: every run takes the locks in that order, so two runs never wait on each
// other's second lock.
[[nodiscard]] std::vector<LockableDirectory> OpenInLockOrder(DirectoryIndex& index, std::string_view inputDir,
                                                             std::string_view outputDir) {
  std::vector<LockableDirectory> directories;
  for (const std::string_view text : {inputDir, outputDir}) {
    const std::optional<LockableDirectory> directory = OpenLockable(index, text);
    if (!directory) continue;
    const bool twin = std::ranges::any_of(directories, [&](const LockableDirectory& d) {
      return d.device == directory->device && d.inode == directory->inode;
    });
    if (twin) {
      Release(*directory);
    } else {
      directories.push_back(*directory);
    }
  }
  std::ranges::sort(directories, {}, [](const LockableDirectory& d) { return std::pair(d.device, d.inode); });
  return directories;
}

// Takes the lock, waiting up to the limit for another run to let go of it (or a dry run's test of
// it to end); false when another run holds it beyond. A file system that refuses locks on
// directories (NFS, some FUSE ones) is taken as unlocked.
[[nodiscard]] bool Lock(HostActions& actions, ClockServices& clock, WaitTime limit, int fd) {
  return WaitUntil(clock, limit, [&actions, fd] {
    int locked = -1;
    do {
      locked = actions.Lock(fd, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 || errno != EWOULDBLOCK;
  });
}

void ReleaseAll(const std::vector<LockableDirectory>& directories) {
  for (const LockableDirectory& directory : directories) Release(directory);
}

}  // namespace

DosStatus HostFiles::LockRunDirectories(std::string_view inputDir, std::string_view outputDir) {
  for (const int fd : std::exchange(runDirectoryLocks_, {})) ::close(fd);
  const std::vector<LockableDirectory> directories = OpenInLockOrder(index_, inputDir, outputDir);
  for (const LockableDirectory& directory : directories) {
    if (!Lock(index_.Actions(), clock_, waitLimits_.runDirectories, directory.fd)) {
      // A held descriptor keeps no lock it took here.
      for (const LockableDirectory& taken : directories) {
        if (!taken.owned) (void)index_.Actions().Lock(taken.fd, LOCK_UN);
      }
      ReleaseAll(directories);
      return std::unexpected(DosError::SharingViolation);
    }
  }
  // Held descriptors keep their locks as long as the index holds them, to the program's end.
  for (const LockableDirectory& directory : directories) {
    if (directory.owned) runDirectoryLocks_.push_back(directory.fd);
  }
  return {};
}

}  // namespace kovalix
