// The dry run's actions, call by call: each answers from the names and files the plan has
// changed where it has, and from the host, only looked at, everywhere else.
#include "platform/planning/actions.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <string>
#include <string_view>

#include "platform/host/entry.h"

namespace kovalix {
namespace {

// The directory part of a path relative to a directory descriptor: "." for a name alone.
[[nodiscard]] std::string DirectoryOf(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  return std::string(path.substr(0, slash == 0 ? 1 : slash));
}

// Whether the directory of path may have names made or taken away in it, as the host's own
// calls would find; errno tells why not.
[[nodiscard]] bool MayChangeNamesIn(int at, const char* path) {
  return ::faccessat(at, DirectoryOf(path).c_str(), W_OK | X_OK, 0) == 0;
}

// The path under /proc that opens the file open at fd afresh.
[[nodiscard]] std::string ProcPathOf(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

[[nodiscard]] int Failed(int error) {
  errno = error;
  return -1;
}

}  // namespace

PlanningActions::PlanningActions() : umask_(::umask(0)) {
  ::umask(umask_);
  // Every file of the plan is an open descriptor for as long as the plan: a listing's thousand
  // copies take as many, which the soft limit need not leave.
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    (void)::setrlimit(RLIMIT_NOFILE, &limit);
  }
}

PlanningActions::~PlanningActions() {
  for (const auto& [identity, names] : directories_) {
    for (const auto& [name, fd] : names) {
      if (fd >= 0) ::close(fd);
    }
  }
  for (const auto& [identity, fd] : copies_) ::close(fd);
  for (const auto& [identity, fd] : standIns_) ::close(fd);
}

std::optional<PlanningActions::Place> PlanningActions::PlaceOf(int at, const char* path) const {
  const std::string_view text(path);
  const std::size_t slash = text.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  struct stat directory{};
  if (::fstatat(at, DirectoryOf(text).c_str(), &directory, 0) != 0) return std::nullopt;
  return Place{IdentityOf(directory), std::string(name)};
}

const int* PlanningActions::Planned(const Place& place) const {
  const auto directory = directories_.find(place.directory);
  if (directory == directories_.end()) return nullptr;
  const auto file = directory->second.find(place.name);
  return file == directory->second.end() ? nullptr : &file->second;
}

void PlanningActions::Give(const Place& place, int fd) {
  const auto [file, added] = directories_[place.directory].try_emplace(place.name, fd);
  if (!added) {
    if (file->second >= 0) ::close(file->second);
    file->second = fd;
  }
}

void PlanningActions::TakeAway(const Place& place) { Give(place, -1); }

int PlanningActions::MakeFile(mode_t mode) {
  const int fd = ::memfd_create("kovalix-plan", MFD_CLOEXEC);
  if (fd < 0) return -1;
  struct stat status{};
  if (::fchmod(fd, mode & ~umask_ & 07777) != 0 || ::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  planned_.insert(IdentityOf(status));
  return fd;
}

int PlanningActions::Create(const Place& place, int at, const char* path, mode_t mode) {
  if (!MayChangeNamesIn(at, path)) return -1;
  const int fd = MakeFile(mode);
  if (fd < 0) return -1;
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  Give(place, kept);
  return fd;
}

int PlanningActions::CopyOf(int fd, const struct stat& status) {
  if (const auto copy = copies_.find(IdentityOf(status)); copy != copies_.end()) return copy->second;
  const int copy = MakeFile(status.st_mode);
  if (copy < 0) return -1;
  std::array<char, 65536> buffer{};
  for (off_t at = 0;;) {
    const ssize_t count = ::pread(fd, buffer.data(), buffer.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0 || (count > 0 && ::pwrite(copy, buffer.data(), static_cast<std::size_t>(count), at) != count)) {
      const int error = errno;
      ::close(copy);
      return Failed(error);
    }
    if (count == 0) break;
    at += count;
  }
  // As the host file stands: its permissions and times (its owner is told by StatusOf).
  const std::array<timespec, 2> times{status.st_atim, status.st_mtim};
  if (::fchmod(copy, status.st_mode & 07777) != 0 || ::futimens(copy, times.data()) != 0) {
    const int error = errno;
    ::close(copy);
    return Failed(error);
  }
  struct stat made{};
  (void)::fstat(copy, &made);
  copies_.emplace(IdentityOf(status), copy);
  hostFileOf_.emplace(IdentityOf(made), HostFile{IdentityOf(status), status.st_uid, status.st_gid});
  return copy;
}

int PlanningActions::Reopen(int fd, int flags) {
  // The file's own path under /proc opens it afresh, with a position of its own.
  const int opened = ::open(ProcPathOf(fd).c_str(), flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_TRUNC));
  if (opened >= 0 && (flags & O_TRUNC) != 0 && ::ftruncate(opened, 0) != 0) {
    const int error = errno;
    ::close(opened);
    return Failed(error);
  }
  return opened;
}

bool PlanningActions::IsPlanned(int fd) const {
  struct stat status{};
  return ::fstat(fd, &status) == 0 && planned_.contains(IdentityOf(status));
}

int PlanningActions::WrittenHostFile(int fd) {
  // The name holds a host file the plan renamed or linked: it is written as that host file is.
  const int readable = Reopen(fd, O_RDONLY | O_CLOEXEC);
  if (readable < 0) return -1;
  struct stat status{};
  int copy = -1;
  if (::fstat(readable, &status) == 0 &&
      (copies_.contains(IdentityOf(status)) || ::faccessat(AT_FDCWD, ProcPathOf(readable).c_str(), W_OK, 0) == 0)) {
    copy = CopyOf(readable, status);
  }
  const int error = errno;
  ::close(readable);
  return copy < 0 ? Failed(error) : copy;
}

int PlanningActions::StandInFor(const struct stat& status) {
  if (const auto found = standIns_.find(IdentityOf(status)); found != standIns_.end()) return found->second;
  const int standIn = MakeFile(status.st_mode);
  if (standIn < 0) return -1;
  const std::array<timespec, 2> times{status.st_atim, status.st_mtim};
  struct stat made{};
  if (::ftruncate(standIn, status.st_size) != 0 || ::futimens(standIn, times.data()) != 0 || ::fstat(standIn, &made) != 0) {
    const int error = errno;
    ::close(standIn);
    return Failed(error);
  }
  standIns_.emplace(IdentityOf(status), standIn);
  hostFileOf_.emplace(IdentityOf(made), HostFile{IdentityOf(status), status.st_uid, status.st_gid});
  return standIn;
}

int PlanningActions::Open(int at, const char* path, int flags, mode_t mode) {
  if ((flags & O_TMPFILE) == O_TMPFILE) {
    if (::faccessat(at, path, W_OK | X_OK, 0) != 0) return -1;
    return MakeFile(mode);
  }
  const bool writes = (flags & O_ACCMODE) != O_RDONLY || (flags & (O_CREAT | O_TRUNC)) != 0;
  if (!writes && Unchanged()) return ::openat(at, path, flags, mode);
  const std::optional<Place> place = PlaceOf(at, path);
  if (const int* planned = place ? Planned(*place) : nullptr) {
    if (*planned >= 0) {
      if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) return Failed(EEXIST);
      if (writes && !IsPlanned(*planned)) {
        const int written = WrittenHostFile(*planned);
        return written < 0 ? -1 : Reopen(written, flags);
      }
      return Reopen(*planned, flags);
    }
    if ((flags & O_CREAT) == 0) return Failed(ENOENT);
    return Create(*place, at, path, mode);
  }
  // The host's own entry, only ever opened to be read.
  const int fd = ::openat(at, path, (flags & ~(O_ACCMODE | O_CREAT | O_EXCL | O_TRUNC)) | O_RDONLY);
  if (fd < 0) {
    if (errno != ENOENT || (flags & O_CREAT) == 0 || !place) return -1;
    // A link that leads nowhere holds the name: a create through it is none of the plan's.
    struct stat own{};
    if (::fstatat(at, path, &own, AT_SYMLINK_NOFOLLOW) == 0) return Failed((flags & O_EXCL) != 0 ? EEXIST : EACCES);
    return Create(*place, at, path, mode);
  }
  struct stat status{};
  if ((flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL) || ::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed((flags & O_EXCL) != 0 ? EEXIST : error);
  }
  const auto copy = copies_.find(IdentityOf(status));
  if (copy == copies_.end() && !writes) return fd;
  // The host file would be written: it must be one that may be.
  if (copy == copies_.end() && ::faccessat(at, path, W_OK, 0) != 0) {
    const int error = errno;
    ::close(fd);
    return Failed(error);
  }
  const int planned = copy != copies_.end() ? copy->second : CopyOf(fd, status);
  const int error = errno;
  ::close(fd);
  if (planned < 0) return Failed(error);
  return Reopen(planned, flags);
}

int PlanningActions::Status(int at, const char* path, struct stat& status, int flags) {
  if (Unchanged()) return ::fstatat(at, path, &status, flags);
  if (const std::optional<Place> place = PlaceOf(at, path)) {
    if (const int* planned = Planned(*place)) return *planned >= 0 ? StatusOf(*planned, status) : Failed(ENOENT);
  }
  if (::fstatat(at, path, &status, flags) != 0) return -1;
  if (S_ISREG(status.st_mode)) {
    const auto copy = copies_.find(IdentityOf(status));
    if (copy != copies_.end()) return StatusOf(copy->second, status);
  }
  return 0;
}

int PlanningActions::StatusOf(int fd, struct stat& status) {
  if (::fstat(fd, &status) != 0) return -1;
  // A host file the plan writes is still that file, with its owner.
  if (const auto host = hostFileOf_.find(IdentityOf(status)); host != hostFileOf_.end()) {
    status.st_dev = host->second.identity.device;
    status.st_ino = host->second.identity.inode;
    status.st_uid = host->second.owner;
    status.st_gid = host->second.group;
  }
  return 0;
}

int PlanningActions::Link(int fd, int at, const char* path) {
  const std::optional<Place> place = PlaceOf(at, path);
  if (!place) return Failed(ENOENT);
  struct stat named{};
  if (Status(at, path, named, AT_SYMLINK_NOFOLLOW) == 0) return Failed(EEXIST);
  if (!MayChangeNamesIn(at, path)) return -1;
  // A host file takes a name on its own file system only.
  struct stat linked{};
  if (::fstat(fd, &linked) != 0) return -1;
  if (!planned_.contains(IdentityOf(linked)) && linked.st_dev != place->directory.device) return Failed(EXDEV);
  const int kept = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (kept < 0) return -1;
  Give(*place, kept);
  return 0;
}

int PlanningActions::Rename(int at, const char* from, const char* to) {
  const std::optional<Place> source = PlaceOf(at, from);
  const std::optional<Place> target = PlaceOf(at, to);
  if (!source || !target) return Failed(ENOENT);
  int kept = -1;
  if (const int* planned = Planned(*source)) {
    if (*planned < 0) return Failed(ENOENT);
    kept = ::fcntl(*planned, F_DUPFD_CLOEXEC, 0);
  } else {
    // A host file's name: the file itself goes under the new one, held by a descriptor that
    // reads nothing of it.
    if (source->directory.device != target->directory.device) return Failed(EXDEV);
    if (!MayChangeNamesIn(at, from) || !MayChangeNamesIn(at, to)) return -1;
    kept = ::openat(at, from, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  }
  if (kept < 0) return -1;
  TakeAway(*source);
  Give(*target, kept);
  return 0;
}

int PlanningActions::RenameWithoutReplacing(int at, const char* from, const char* to) {
  struct stat named{};
  if (Status(at, to, named, AT_SYMLINK_NOFOLLOW) == 0) return Failed(EEXIST);
  return Rename(at, from, to);
}

int PlanningActions::OpenForFacts(int at, const char* path, int flags) {
  const int fd = Open(at, path, (flags & ~O_ACCMODE) | O_RDONLY, 0);
  struct stat status{};
  if (fd < 0 || ::fstat(fd, &status) != 0 || planned_.contains(IdentityOf(status))) return fd;
  ::close(fd);
  const int standIn = StandInFor(status);
  return standIn < 0 ? -1 : Reopen(standIn, O_RDONLY | O_CLOEXEC);
}

int PlanningActions::Unlink(int at, const char* path) {
  const std::optional<Place> place = PlaceOf(at, path);
  struct stat named{};
  if (!place || Status(at, path, named, AT_SYMLINK_NOFOLLOW) != 0) return Failed(ENOENT);
  if (S_ISDIR(named.st_mode)) return Failed(EISDIR);
  if (!MayChangeNamesIn(at, path)) return -1;
  TakeAway(*place);
  return 0;
}

int PlanningActions::Lock(int fd, int operation) {
  struct stat status{};
  if (::fstat(fd, &status) != 0) return -1;
  if (planned_.contains(IdentityOf(status))) return ::flock(fd, operation);
  if ((operation & LOCK_UN) != 0) return 0;
  // A shared lock, given back at once, shows an exclusive one without taking it from its holder.
  const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  if (!held) (void)::flock(fd, LOCK_UN);
  if (S_ISDIR(status.st_mode)) {
    heldByAnotherRun_ = heldByAnotherRun_ || held;
    return 0;
  }
  return held ? Failed(EWOULDBLOCK) : 0;
}

int PlanningActions::SyncNames(int) { return 0; }

int PlanningActions::Reserve(int, off_t, off_t) { return Failed(EOPNOTSUPP); }

std::uint64_t PlanningActions::CopyRest(int source, int destination, const struct stat& sourceStatus) {
  const off_t from = ::lseek(source, 0, SEEK_CUR);
  const off_t to = ::lseek(destination, 0, SEEK_CUR);
  struct stat written{};
  if (from < 0 || to < 0 || ::fstat(destination, &written) != 0 || !planned_.contains(IdentityOf(written))) return 0;
  const off_t count = std::max<off_t>(sourceStatus.st_size - from, 0);
  if (written.st_size < to + count && ::ftruncate(destination, to + count) != 0) return 0;
  (void)::lseek(source, from + count, SEEK_SET);
  (void)::lseek(destination, to + count, SEEK_SET);
  return static_cast<std::uint64_t>(count);
}

const ChangedNames* PlanningActions::NamesChangedIn(const struct stat& directory) {
  const auto found = directories_.find(IdentityOf(directory));
  return found == directories_.end() ? nullptr : &found->second;
}

}  // namespace kovalix
