// The open of an ordinary file: looked at first, opened without blocking, then checked to be the
// file that was looked at.
#include "platform/host/regular_file_open.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/errors.h"

namespace kovalix {
namespace {

[[nodiscard]] int RetryOpen(HostActions& actions, int at, const char* path, int flags) {
  int fd = -1;
  do {
    fd = actions.Open(at, path, flags | O_CLOEXEC | O_NOCTTY, 0);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

[[nodiscard]] DosError Refusal(DeviceErrorNotification& deviceErrors, int fd, int error) {
  if (fd >= 0) ::close(fd);
  return ReportHostError(deviceErrors, error, HostCall::Open);
}

}  // namespace

DosResult<RegularFile> OpenRegularFile(HostActions& actions, DeviceErrorNotification& deviceErrors, int at,
                                       const std::string& path,
                                       std::optional<struct stat> seen, int flags, LastLink link) {
  const int noFollow = link == LastLink::Refuse ? O_NOFOLLOW : 0;
  // The name's status tells what it is without opening it: a device is never opened. A link to a
  // regular file that is to be refused fails the open below.
  if (!seen) {
    seen.emplace();
    const int looked = actions.Status(at, path.c_str(), *seen, link == LastLink::Refuse ? AT_SYMLINK_NOFOLLOW : 0);
    if (looked != 0) return std::unexpected(Refusal(deviceErrors, -1, errno));
  }
  if (!S_ISREG(seen->st_mode)) return std::unexpected(DosError::AccessDenied);

  // Opened for real, it must still be that file: anything renamed over the name in between is
  // refused, and a pipe put there cannot make the open wait. O_NONBLOCK means nothing to the
  // regular file that is kept.
  RegularFile file;
  file.fd = RetryOpen(actions, at, path.c_str(), flags | noFollow | O_NONBLOCK);
  if (file.fd < 0) return std::unexpected(Refusal(deviceErrors, -1, errno == ELOOP ? EACCES : errno));
  if (actions.StatusOf(file.fd, file.status) != 0) return std::unexpected(Refusal(deviceErrors, file.fd, errno));
  if (!S_ISREG(file.status.st_mode) || file.status.st_dev != seen->st_dev || file.status.st_ino != seen->st_ino) {
    ::close(file.fd);
    return std::unexpected(DosError::AccessDenied);
  }
  return file;
}

bool DescriptorAvailable() {
  const int probe = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (probe < 0) return errno != EMFILE && errno != ENFILE;
  ::close(probe);
  return true;
}

}  // namespace kovalix
