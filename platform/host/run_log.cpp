// The run log on the host: one write per line with O_APPEND, under the log's lock, each line whole
// or taken off again and reported as failed.
#include "platform/host/run_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/whole_file_lock.h"

namespace kovalix {
namespace {

std::string HostWords(int error) { return std::strerror(error); }

}  // namespace

bool HostRunLog::OpenFile(bool create) {
  const int flags = O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (create ? O_CREAT : 0);
  int descriptor = -1;
  do {
    descriptor = ::open(path_.c_str(), flags, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return false;
  // Open, a pipe takes each line whole or makes the write wait, as a file does.
  struct stat status{};
  const int opened = ::fcntl(descriptor, F_GETFL);
  if (::fstat(descriptor, &status) != 0 || opened < 0 || ::fcntl(descriptor, F_SETFL, opened & ~O_NONBLOCK) != 0) {
    const int error = errno;
    ::close(descriptor);
    errno = error;
    return false;
  }
  descriptor_ = descriptor;
  regular_ = S_ISREG(status.st_mode);
  return true;
}

std::expected<HostRunLog, std::string> HostRunLog::Open(const std::string& path, ClockServices& clock,
                                                        WaitTime lockWait) {
  HostRunLog log(path, clock, lockWait);
  if (log.OpenFile(false)) return log;
  if (errno != ENOENT) return std::unexpected(HostWords(errno));
  // Missing: its directory must let the first line make it.
  const std::size_t slash = path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  if (::faccessat(AT_FDCWD, directory.c_str(), W_OK | X_OK, AT_EACCESS) != 0) return std::unexpected(HostWords(errno));
  return log;
}

HostRunLog::HostRunLog(HostRunLog&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      regular_(other.regular_),
      clock_(other.clock_),
      lockWait_(other.lockWait_) {}

HostRunLog::~HostRunLog() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// With O_APPEND each write goes to the end of the file as it is then, in one step, so a line
// written whole never lands inside another process's line. A write cut short (a full disk) is
// not carried on: what it left would be the first part of a line that a later write, another
// run's perhaps, ends. It is taken off again while it is the file's last bytes, as under the lock
// it is, but for a program that appends without the lock.
std::expected<void, std::string> HostRunLog::AppendLine(std::string_view line) {
  if (descriptor_ < 0 && !OpenFile(true)) return std::unexpected(HostWords(errno));
  // Each run holds the log's lock for its line, so that none takes off a part of its line while
  // another's line follows it.
  if (regular_ && !LockWholeFile(clock_, lockWait_, descriptor_)) {
    return std::unexpected("kept locked by another program");
  }
  ssize_t written = -1;
  do {
    written = ::write(descriptor_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  const int error = written < 0 ? errno : ENOSPC;
  if (regular_ && written > 0 && static_cast<std::size_t>(written) < line.size()) {
    const off_t reached = ::lseek(descriptor_, 0, SEEK_CUR);
    struct stat status{};
    if (reached >= written && ::fstat(descriptor_, &status) == 0 && status.st_size == reached) {
      (void)::ftruncate(descriptor_, reached - written);
    }
  }
  if (regular_) UnlockWholeFile(descriptor_);
  if (written < 0 || static_cast<std::size_t>(written) != line.size()) return std::unexpected(HostWords(error));
  return {};
}

std::uint32_t HostRunLog::ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kovalix
