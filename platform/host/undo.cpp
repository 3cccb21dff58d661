// An undo on the host: files given back by rename (or a copy across file systems) with their
// owner, mode, attributes and times; records taken out of the master file in place under its
// lock; a listing put back as a new file renamed into place.
#include "platform/host/undo.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>

#include "platform/host/user_attributes.h"
#include "platform/host/whole_copy.h"

namespace kovalix {
namespace {

std::unexpected<std::string> Failed(int error) { return std::unexpected(std::string(std::strerror(error))); }

HostTime TimeOf(const timespec& time) { return HostTime{time.tv_sec, time.tv_nsec}; }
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

// The lock another program's append takes on the whole file, waited for up to 5 seconds.
bool LockWhole(int fd) {
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  constexpr timespec kStep{0, 1'000'000};
  for (int tries = 0; tries < 5000; ++tries) {
    if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) return true;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return true;
    ::nanosleep(&kStep, nullptr);
  }
  return false;
}

}  // namespace

std::optional<JournaledFile> HostUndo::Describe(const std::string& path) {
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
  return JournaledFile{.path = path,
                       .identity = HostFileIdentity{status.st_dev, status.st_ino},
                       .size = static_cast<std::uint64_t>(status.st_size),
                       .mode = status.st_mode,
                       .owner = status.st_uid,
                       .group = status.st_gid,
                       .access = TimeOf(status.st_atim),
                       .modification = TimeOf(status.st_mtim),
                       .change = TimeOf(status.st_ctim),
                       .userAttributes = UserAttributesOf(path)};
}

std::optional<std::string> HostUndo::ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  auto bytes = ReadAll(fd);
  ::close(fd);
  return bytes;
}

std::expected<void, std::string> HostUndo::MoveBack(const std::string& from, const std::string& to,
                                                    const JournaledFile& as) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) != 0) {
    if (errno != EXDEV) return Failed(errno);
    if (auto copied = CopyToNewFile(from, to); !copied) return copied;
    if (::unlink(from.c_str()) != 0) return Failed(errno);
  }
  // The owner first, as a change of owner clears the set-id bits; the times last, as the
  // attributes and the mode change the change time only.
  (void)::lchown(to.c_str(), as.owner, as.group);
  if (::fchmodat(AT_FDCWD, to.c_str(), as.mode & 07777, 0) != 0) return Failed(errno);
  SetUserAttributes(to, as.userAttributes);
  const timespec times[2] = {SpecOf(as.access), SpecOf(as.modification)};
  if (::utimensat(AT_FDCWD, to.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) return Failed(errno);
  return {};
}

std::expected<void, std::string> HostUndo::RestoreTimes(const std::string& path, const JournaledFile& as) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return Failed(errno);
  struct stat status{};
  const bool same = ::fstat(fd, &status) == 0 && HostFileIdentity{status.st_dev, status.st_ino} == as.identity &&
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
  struct stat status{};
  if (::lstat(path.c_str(), &status) != 0) return Failed(errno);
  if (HostFileIdentity{status.st_dev, status.st_ino} != identity) return std::unexpected(std::string("another file"));
  if (::unlink(path.c_str()) != 0) return Failed(errno);
  return {};
}

std::expected<std::vector<bool>, std::string> HostUndo::TakeOutRecords(const std::string& path,
                                                                      const HostFileIdentity& identity,
                                                                      std::span<const RecordToRemove> records) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return Failed(errno);
  const auto closed = [fd](auto result) {
    ::close(fd);
    return result;
  };
  struct stat status{};
  if (::fstat(fd, &status) != 0) return closed(Failed(errno));
  if (HostFileIdentity{status.st_dev, status.st_ino} != identity) {
    return closed(std::unexpected(std::string("another file")));
  }
  if (!LockWhole(fd)) return closed(std::unexpected(std::string("another program holds it locked")));
  auto bytes = ReadAll(fd);
  if (!bytes) return closed(Failed(errno));
  const std::string before = *bytes;
  std::vector<bool> removed = RemoveRecords(*bytes, records);
  // Only the bytes from the first that differ are written again.
  std::size_t from = 0;
  while (from < bytes->size() && from < before.size() && (*bytes)[from] == before[from]) ++from;
  if (!WriteAll(fd, std::string_view(*bytes).substr(from), static_cast<off_t>(from)) ||
      ::ftruncate(fd, static_cast<off_t>(bytes->size())) != 0 || ::fdatasync(fd) != 0) {
    return closed(Failed(errno));
  }
  return closed(std::expected<std::vector<bool>, std::string>(std::move(removed)));
}

std::expected<void, std::string> HostUndo::ReplaceWhole(const std::string& path, const std::string& bytes) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  const std::string target = real != nullptr ? std::string(real.get()) : path;
  struct stat status{};
  if (::stat(target.c_str(), &status) != 0) return Failed(errno);
  const std::size_t slash = target.find_last_of('/');
  std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + ".kovalix-XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Failed(errno);
  (void)::fchown(fd, status.st_uid, status.st_gid);
  const bool whole = ::fchmod(fd, status.st_mode & 07777) == 0 && WriteAll(fd, bytes, 0) && ::fsync(fd) == 0;
  const int error = errno;
  ::close(fd);
  if (!whole || ::rename(temporary.c_str(), target.c_str()) != 0) {
    const int failure = whole ? errno : error;
    (void)::unlink(temporary.c_str());
    return Failed(failure);
  }
  return {};
}

}  // namespace kovalix
