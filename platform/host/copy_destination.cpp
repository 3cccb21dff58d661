// The pending copy on the host: an unnamed file where the file system has them, a locked leftover
// name where it does not, and the steps that give it its times, owner, permissions and name.
#include "platform/host/copy_destination.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/host/access_acl.h"
#include "platform/host/errors.h"

namespace kovalix {
namespace {

// A copy under a leftover name is the program's user's alone until it is placed with its own
// permissions.
constexpr mode_t kPendingMode = 0600;
constexpr int kNameAttempts = 1000;

[[nodiscard]] bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// What a call relative to the copy's directory descriptor names the entry name by.
[[nodiscard]] std::string Reach(const PendingCopy& pending, std::string_view name) {
  return HostDirectory{pending.directoryPath, {}, pending.directoryFd}.Reach(name);
}

[[nodiscard]] std::string LeftoverCandidate(const UniqueName& uniqueName) {
  return std::string(kLeftoverPrefix) + uniqueName();
}

[[nodiscard]] DosError Failure(DeviceErrorNotification& deviceErrors, int error, HostCall call) {
  return ReportHostError(deviceErrors, error, call);
}

// A file of a leftover name, created and locked, and still under that name once locked: a run
// that swept the directory in between could have removed it.
[[nodiscard]] int CreateNamed(const PendingCopy& pending, std::string_view name) {
  HostActions& actions = *pending.actions;
  const std::string path = Reach(pending, name);
  const int fd =
      actions.Open(pending.directoryFd, path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, kPendingMode);
  if (fd < 0) return fd;
  struct stat opened{};
  struct stat named{};
  if (actions.Lock(fd, LOCK_EX) != 0 || actions.StatusOf(fd, opened) != 0 ||
      actions.Status(pending.directoryFd, path.c_str(), named, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(opened, named)) {
    const int error = errno;
    ::close(fd);
    errno = error == ENOENT || error == 0 ? EEXIST : error;
    return -1;
  }
  return fd;
}

// The permission bits of the copy: the source's, with the owner's write bit, as an ordinary file
// has it. A copy whose group is not the source's gives its group no more than the source gave
// everyone else; one without the source's ACL no more than it gave its owning group itself.
[[nodiscard]] mode_t CopyMode(const PendingCopy& pending, const struct stat& copy) {
  const struct stat& source = pending.source;
  mode_t mode = (source.st_mode & 0777) | S_IWUSR;
  if (copy.st_gid != source.st_gid) mode = (mode & ~S_IRWXG) | (mode & S_IRWXG & ((source.st_mode & S_IRWXO) << 3));
  if (pending.groupBitsWithoutAcl) mode &= ~(S_IRWXG & ~*pending.groupBitsWithoutAcl);
  return mode;
}

// Gives the new file the source's access ACL, or none, in place of its directory's default
// entries. False, with errno, when the host refuses; a file system without ACLs leaves the copy its
// permission bits, cut to what the source's ACL gives its owning group.
[[nodiscard]] bool TakeSourceAcl(int fd, PendingCopy& pending) {
  if (pending.sourceAcl.empty() && !pending.directoryGivesAcl) return true;
  const int error = GiveAccessAcl(fd, pending.sourceAcl);
  if (error == 0) return true;
  if (error == EOPNOTSUPP) {
    if (!pending.sourceAcl.empty()) pending.groupBitsWithoutAcl = OwningGroupBits(pending.sourceAcl);
    return true;
  }
  errno = error;
  return false;
}

[[nodiscard]] bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Owner and group as the source's where the host lets the program give them (as root; a group
// the program's user belongs to), then the permissions, which a change of owner would otherwise
// be free to alter. copy is the copy's status as it is now; it is given back with the owner,
// group and permissions the copy then has.
[[nodiscard]] int TakeSourcePermissions(int fd, const PendingCopy& pending, struct stat& copy) {
  const struct stat& source = pending.source;
  if (copy.st_uid != source.st_uid || copy.st_gid != source.st_gid) {
    if (::fchown(fd, source.st_uid, source.st_gid) != 0) (void)::fchown(fd, static_cast<uid_t>(-1), source.st_gid);
    if (pending.actions->StatusOf(fd, copy) != 0) return -1;
  }
  const mode_t mode = CopyMode(pending, copy);
  if ((copy.st_mode & 07777) == mode) return 0;
  if (::fchmod(fd, mode) != 0) return -1;
  copy.st_mode = (copy.st_mode & S_IFMT) | mode;
  return 0;
}

[[nodiscard]] bool SyncDirectory(const PendingCopy& pending) {
  const int fd = ::openat(pending.directoryFd, Reach(pending, "").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  // Some file systems cannot sync a directory; they have nothing pending for it either.
  const bool synced = pending.actions->SyncNames(fd) == 0 || errno == EINVAL;
  const int error = errno;
  ::close(fd);
  errno = error;
  return synced;
}

}  // namespace

bool IsLeftoverName(std::string_view name) {
  return name.starts_with(kLeftoverPrefix) && name.size() > kLeftoverPrefix.size();
}

DosResult<int> CreatePendingCopy(DeviceErrorNotification& deviceErrors, PendingCopy& pending,
                                 const UniqueName& uniqueName) {
  // An unnamed file needs its lock only once it has a leftover name (see PlacePendingCopy). No
  // name reaches it, only this program's descriptor, so it is made with the permissions it is to
  // have where the umask lets it, and placing it needs no change of them.
  const mode_t placedMode = (pending.source.st_mode & 0777) | S_IWUSR;
  int fd = pending.actions->Open(pending.directoryFd, Reach(pending, "").c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC,
                                 placedMode);
  if (fd >= 0) {
    if (TakeSourceAcl(fd, pending)) return fd;
    const int error = errno;
    ::close(fd);
    return std::unexpected(Failure(deviceErrors, error, HostCall::Create));
  }
  // A file system without unnamed files: the copy is written under a leftover name.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
    return std::unexpected(Failure(deviceErrors, errno, HostCall::Create));
  }
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = LeftoverCandidate(uniqueName);
    fd = CreateNamed(pending, name);
    if (fd >= 0) {
      pending.temporaryName = std::move(name);
      if (TakeSourceAcl(fd, pending)) return fd;
      const int error = errno;
      ::close(fd);
      return std::unexpected(Failure(deviceErrors, error, HostCall::Create));
    }
    if (errno != EEXIST) return std::unexpected(Failure(deviceErrors, errno, HostCall::Create));
  }
  return std::unexpected(DosError::AccessDenied);
}

std::array<timespec, 2> CopyTimes(const PendingCopy& pending, std::time_t stamp) {
  return {pending.source.st_atim, timespec{stamp, 0}};
}

DosStatus NamePendingCopy(DeviceErrorNotification& deviceErrors, int fd, PendingCopy& pending,
                          const UniqueName& uniqueName) {
  if (!pending.temporaryName.empty()) return {};
  if (pending.actions->Lock(fd, LOCK_EX) != 0) return std::unexpected(Failure(deviceErrors, errno, HostCall::Other));
  for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
    std::string name = LeftoverCandidate(uniqueName);
    if (pending.actions->Link(fd, pending.directoryFd, Reach(pending, name).c_str()) == 0) {
      pending.temporaryName = std::move(name);
      return {};
    }
    if (errno != EEXIST) return std::unexpected(Failure(deviceErrors, errno, HostCall::Create));
  }
  return std::unexpected(DosError::AccessDenied);
}

DosStatus PlacePendingCopy(DeviceErrorNotification& deviceErrors, int fd, PendingCopy& pending, bool durable,
                           const UniqueName& uniqueName, const std::function<bool()>& beforeNamed) {
  struct stat& copy = pending.placedStatus;
  HostActions& actions = *pending.actions;
  if (actions.StatusOf(fd, copy) != 0) return std::unexpected(Failure(deviceErrors, errno, HostCall::Other));
  if (pending.stamp) {
    const std::array<timespec, 2> times = CopyTimes(pending, *pending.stamp);
    if ((!SameTime(copy.st_atim, times[0]) || !SameTime(copy.st_mtim, times[1])) && ::futimens(fd, times.data()) != 0) {
      return std::unexpected(Failure(deviceErrors, errno, HostCall::Other));
    }
  }
  if (TakeSourcePermissions(fd, pending, copy) != 0) return std::unexpected(Failure(deviceErrors, errno, HostCall::Other));
  // A replacement's data were committed before its target was last read; only what was carried
  // over from that read may follow, and it goes to the disk after the rename.
  if (durable && !pending.alwaysDurable && ::fdatasync(fd) != 0) {
    return std::unexpected(Failure(deviceErrors, errno, HostCall::Write));
  }
  if (!beforeNamed()) return std::unexpected(Failure(deviceErrors, errno, HostCall::Write));

  if (pending.temporaryName.empty()) {
    // An unnamed file takes a free name in one step. A name that is taken is replaced by a
    // rename, which needs a name of the copy's own first.
    if (actions.Link(fd, pending.directoryFd, Reach(pending, pending.name).c_str()) == 0) {
      pending.placed = true;
    } else if (errno != EEXIST) {
      return std::unexpected(Failure(deviceErrors, errno, HostCall::Create));
    } else if (const DosStatus named = NamePendingCopy(deviceErrors, fd, pending, uniqueName); !named) {
      return named;
    }
  }
  if (!pending.placed) {
    if (actions.Rename(pending.directoryFd, Reach(pending, pending.temporaryName).c_str(),
                       Reach(pending, pending.name).c_str()) != 0) {
      return std::unexpected(Failure(deviceErrors, errno, HostCall::Create));
    }
    pending.placed = true;
  }
  if (durable && pending.alwaysDurable && ::fdatasync(fd) != 0) {
    return std::unexpected(Failure(deviceErrors, errno, HostCall::Write));
  }
  if (durable && !SyncDirectory(pending)) return std::unexpected(Failure(deviceErrors, errno, HostCall::Write));
  return {};
}

void DiscardPendingCopy(const PendingCopy& pending) {
  if (!pending.placed && !pending.temporaryName.empty()) {
    (void)pending.actions->Unlink(pending.directoryFd, Reach(pending, pending.temporaryName).c_str());
  }
}

bool RemoveLeftover(HostActions& actions, const HostDirectory& directory, const std::string& name) {
  const std::string path = directory.Reach(name);
  // Only a regular file is looked at, and only once it is known to be one is it opened.
  struct stat found{};
  if (actions.Status(directory.fd, path.c_str(), found, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(found.st_mode)) return false;
  const int fd =
      actions.Open(directory.fd, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
  if (fd < 0) return false;
  // The lock of a running copy is held until it is placed or closed; a killed run holds none.
  struct stat opened{};
  struct stat named{};
  const bool removed = actions.Lock(fd, LOCK_EX | LOCK_NB) == 0 && actions.StatusOf(fd, opened) == 0 &&
                       SameFile(opened, found) &&
                       actions.Status(directory.fd, path.c_str(), named, AT_SYMLINK_NOFOLLOW) == 0 &&
                       SameFile(named, opened) && actions.Unlink(directory.fd, path.c_str()) == 0;
  ::close(fd);
  return removed;
}

}  // namespace kovalix
