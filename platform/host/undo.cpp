// An undo on the host: files given back by rename or link (or a copy across file systems) with
// their owner, mode, attributes and times, a replaced file made whole beside the copy before it
// takes the copy's place; records taken out of the master file in place under its lock, the
// change announced first, and a stopped one finished.
#include "platform/host/undo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "platform/host/entry.h"
#include "platform/host/actions.h"
#include "platform/host/journaled_status.h"
#include "platform/host/user_attributes.h"
#include "platform/host/whole_copy.h"
#include "platform/host/whole_file_lock.h"

namespace kovalix {
namespace {

std::unexpected<std::string> Failed(int error) { return std::unexpected(std::string(std::strerror(error))); }

timespec SpecOf(const HostTime& time) { return timespec{time.seconds, time.nanoseconds}; }

// Reads every byte from the descriptor, from its position on.
std::optional<std::string> ReadAll(int fd) {
  std::string bytes;
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::nullopt;
    if (count == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

bool WriteAll(int fd, std::string_view bytes, off_t at) {
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t count = ::pwrite(fd, bytes.data() + done, bytes.size() - done, at + static_cast<off_t>(done));
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) return false;
    done += static_cast<std::size_t>(count);
  }
  return true;
}

// The status of the entry at the host path, a link there itself; none where nothing is there.
std::optional<struct stat> StatusAt(HostActions& actions, const std::string& path) {
  struct stat status{};
  if (actions.Status(AT_FDCWD, path.c_str(), status, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return status;
}

// Gives the file at path as's owner, group, mode, user attributes and both times. The owner
// first, as a change of owner clears the set-id bits; the times last, as the attributes and the
// mode change the change time only.
std::expected<void, std::string> GiveAttributes(HostActions& actions, const std::string& path,
                                                const JournaledFile& as) {
  const int fd = actions.OpenForFacts(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return Failed(errno);
  (void)::fchown(fd, as.owner, as.group);
  std::expected<void, std::string> given;
  if (::fchmod(fd, as.mode & 07777) != 0) {
    given = Failed(errno);
  } else {
    SetUserAttributesOfOpen(fd, as.userAttributes);
    const timespec times[2] = {SpecOf(as.access), SpecOf(as.modification)};
    if (::futimens(fd, times) != 0) given = Failed(errno);
  }
  ::close(fd);
  return given;
}

// Whether the file at to is the file at from given back already: a regular file of the same
// bytes, with as's modification time.
bool GivenBackAlready(HostActions& actions, const std::string& from, const std::string& to, const JournaledFile& as) {
  const auto there = StatusAt(actions, to);
  const auto here = StatusAt(actions, from);
  if (!there || !here || !S_ISREG(there->st_mode) || there->st_size != here->st_size ||
      HostTimeOf(there->st_mtim) != as.modification) {
    return false;
  }
  const auto bytes = [&](const std::string& path) {
    const int fd = actions.Open(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_NOATIME | O_CLOEXEC | O_NONBLOCK, 0);
    std::optional<std::string> read = fd >= 0 ? ReadAll(fd) : std::nullopt;
    if (fd >= 0) ::close(fd);
    return read;
  };
  const auto theirs = bytes(to);
  return theirs && theirs == bytes(from);
}

// Gives the file at from the name to as well, which takes no name a file holds.
int LinkAt(HostActions& actions, const std::string& from, const std::string& to) {
  const int fd = actions.Open(AT_FDCWD, from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int linked = actions.Link(fd, AT_FDCWD, to.c_str());
  const int error = errno;
  ::close(fd);
  errno = error;
  return linked;
}

// Puts the file at from at to, where no file is, in one step: renamed without replacing, or, where
// the file system takes no such rename (FUSE file systems answer EINVAL), linked at to, which
// takes no name a file holds, and unlinked at from. A file system with neither is refused.
int PutWhereNoneIs(HostActions& actions, const std::string& from, const std::string& to) {
  if (actions.RenameWithoutReplacing(AT_FDCWD, from.c_str(), to.c_str()) == 0) return 0;
  if (errno != EINVAL) return -1;
  if (LinkAt(actions, from, to) != 0) return -1;
  return actions.Unlink(AT_FDCWD, from.c_str());
}

// The name beside to that a file given back has while it is made whole, before it takes to's place.
std::string BesideName(const std::string& to) {
  const std::size_t slash = to.find_last_of('/');
  return to.substr(0, slash + 1) + ".kovalix-undo-" + to.substr(slash + 1);
}

// The file at from made whole at the name beside to, with as's facts: the same file, linked, where
// both lie on one file system that takes links, else a copy. A file an undo stopped on the way
// left at that name goes first. Gives the name.
std::expected<std::string, std::string> MadeWholeBeside(HostActions& actions, const std::string& from,
                                                        const std::string& to, const JournaledFile& as) {
  const std::string beside = BesideName(to);
  (void)actions.Unlink(AT_FDCWD, beside.c_str());
  std::expected<void, std::string> made;
  if (LinkAt(actions, from, beside) != 0) made = CopyToNewFile(actions, from, beside);
  if (made) made = GiveAttributes(actions, beside, as);
  if (!made) {
    (void)actions.Unlink(AT_FDCWD, beside.c_str());
    return std::unexpected(made.error());
  }
  return beside;
}

// Gives the file at from back at to on another file system: copied whole beside to, then put at
// to (never over a file there) and from removed. An undo stopped on the way leaves the name
// beside, which this removes first, or the file at to whole beside from, which this keeps,
// removing from.
std::expected<void, std::string> CopyBack(HostActions& actions, const std::string& from, const std::string& to,
                                          const JournaledFile& as) {
  if (GivenBackAlready(actions, from, to, as)) {
    if (actions.Unlink(AT_FDCWD, from.c_str()) != 0) return Failed(errno);
    return GiveAttributes(actions, to, as);
  }
  const auto beside = MadeWholeBeside(actions, from, to, as);
  if (!beside) return std::unexpected(beside.error());
  if (PutWhereNoneIs(actions, *beside, to) != 0) {
    const int error = errno;
    (void)actions.Unlink(AT_FDCWD, beside->c_str());
    return Failed(error);
  }
  if (actions.Unlink(AT_FDCWD, from.c_str()) != 0) return Failed(errno);
  return {};
}

// A master file opened for a change of its records: the file of the identity asked for, under
// the lock its appends take (waited for as long as another program's append may hold it), with
// every byte it holds; the lock ends with the descriptor.
class LockedMaster {
 public:
  LockedMaster(HostActions& actions, ClockServices& clock, WaitTime limit, const std::string& path,
               const HostFileIdentity& identity)
      : fd_(actions.Open(AT_FDCWD, path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0)) {
    struct stat status{};
    if (fd_ < 0 || actions.StatusOf(fd_, status) != 0) {
      failure = std::strerror(errno);
    } else if (IdentityOf(status) != identity) {
      failure = "another file";
    } else if (!LockWholeFile(clock, limit, fd_)) {
      failure = "another program holds it locked";
    } else if (bytes = ReadAll(fd_); !bytes) {
      failure = std::strerror(errno);
    }
  }
  ~LockedMaster() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedMaster(const LockedMaster&) = delete;
  LockedMaster& operator=(const LockedMaster&) = delete;

  // Writes the change's new bytes over the old ones, cuts the file after them and has its data on
  // the disk.
  std::expected<void, std::string> Make(const TailChange& change) {
    const auto end = static_cast<off_t>(change.offset + change.after.size());
    if (!WriteAll(fd_, change.after, static_cast<off_t>(change.offset)) || ::ftruncate(fd_, end) != 0 ||
        ::fdatasync(fd_) != 0) {
      return Failed(errno);
    }
    return {};
  }

  std::optional<std::string> bytes;  // none where it could not be had; failure says why
  std::string failure;

 private:
  int fd_;
};

}  // namespace

std::optional<JournaledFile> HostUndo::Describe(const std::string& path) {
  const auto status = StatusAt(actions_, path);
  if (!status) return std::nullopt;
  return JournaledFileOf(path, *status, {});
}

std::optional<std::string> HostUndo::ReadWhole(const std::string& path) {
  const int fd = actions_.Open(AT_FDCWD, path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK, 0);
  if (fd < 0) return std::nullopt;
  auto bytes = ReadAll(fd);
  ::close(fd);
  return bytes;
}

std::expected<void, std::string> HostUndo::MoveBack(const std::string& from, const std::string& to,
                                                    const JournaledFile& as) {
  if (PutWhereNoneIs(actions_, from, to) != 0) {
    if (errno != EXDEV) return Failed(errno);
    return CopyBack(actions_, from, to, as);
  }
  return GiveAttributes(actions_, to, as);
}

std::expected<void, std::string> HostUndo::MoveBackOver(const std::string& from, const std::string& to,
                                                        const HostFileIdentity& over, const JournaledFile& as) {
  const auto beside = MadeWholeBeside(actions_, from, to, as);
  if (!beside) return std::unexpected(beside.error());
  const auto there = StatusAt(actions_, to);
  const bool still = there && IdentityOf(*there) == over;
  if (!still || actions_.Rename(AT_FDCWD, beside->c_str(), to.c_str()) != 0) {
    const int error = errno;
    (void)actions_.Unlink(AT_FDCWD, beside->c_str());
    if (!still) return std::unexpected(std::string("another file"));
    return Failed(error);
  }
  (void)actions_.Unlink(AT_FDCWD, from.c_str());
  return {};
}

std::expected<void, std::string> HostUndo::Restore(const std::string& path, const HostFileIdentity& identity,
                                                   const JournaledFile& as) {
  const auto status = StatusAt(actions_, path);
  if (!status) return Failed(errno);
  if (IdentityOf(*status) != identity) return std::unexpected(std::string("another file"));
  return GiveAttributes(actions_, path, as);
}

std::expected<void, std::string> HostUndo::RestoreTimes(const std::string& path, const JournaledFile& as) {
  const int fd = actions_.OpenForFacts(AT_FDCWD, path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed(errno);
  struct stat status{};
  const bool same = actions_.StatusOf(fd, status) == 0 && IdentityOf(status) == as.identity &&
                    static_cast<std::uint64_t>(status.st_size) == as.size;
  const timespec times[2] = {SpecOf(as.access), SpecOf(as.modification)};
  const bool set = same && ::futimens(fd, times) == 0;
  const int error = errno;
  ::close(fd);
  if (!same) return std::unexpected(std::string("another file"));
  if (!set) return Failed(error);
  return {};
}

std::expected<void, std::string> HostUndo::Remove(const std::string& path, const HostFileIdentity& identity) {
  const auto status = StatusAt(actions_, path);
  if (!status) return Failed(errno);
  if (IdentityOf(*status) != identity) return std::unexpected(std::string("another file"));
  if (actions_.Unlink(AT_FDCWD, path.c_str()) != 0) return Failed(errno);
  return {};
}

std::expected<std::vector<bool>, std::string> HostUndo::TakeOutRecords(const std::string& path,
                                                                      const HostFileIdentity& identity,
                                                                      std::span<const RecordToRemove> records,
                                                                      const AnnounceChange& announce) {
  LockedMaster master(actions_, clock_, briefHold_, path, identity);
  if (!master.bytes) return std::unexpected(master.failure);
  std::string changed = *master.bytes;
  std::vector<bool> removed = RemoveRecords(changed, records);
  const TailChange change = ChangeBetween(*master.bytes, changed);
  if (change.before.empty() && change.after.empty()) return removed;
  if (!announce(change, static_cast<std::size_t>(std::ranges::count(removed, true)))) {
    return std::unexpected(std::string("not journaled"));
  }
  if (auto made = master.Make(change); !made) return std::unexpected(made.error());
  return removed;
}

std::expected<void, std::string> HostUndo::FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                        const TailChange& change) {
  LockedMaster master(actions_, clock_, briefHold_, path, identity);
  if (!master.bytes) return std::unexpected(master.failure);
  const std::optional<std::string> finished = FinishedChange(*master.bytes, change);
  if (!finished) return std::unexpected(std::string("changed since"));
  const TailChange rest = ChangeBetween(*master.bytes, *finished);
  if (rest.before.empty() && rest.after.empty()) return {};
  return master.Make(rest);
}

}  // namespace kovalix
