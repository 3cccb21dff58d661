// The whole-file write lock: F_OFD_SETLK asked again through the bounded wait while another holds it.
#include "platform/host/whole_file_lock.h"

#include <fcntl.h>

#include <cerrno>

namespace kovalix {
namespace {

[[nodiscard]] struct flock WholeFile(short type) {
  struct flock lock{};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  return lock;
}

}  // namespace

bool LockWholeFile(ClockServices& clock, WaitTime limit, int fd) {
  return WaitUntil(clock, limit, [fd] {
    struct flock lock = WholeFile(F_WRLCK);
    int locked = -1;
    do {
      locked = ::fcntl(fd, F_OFD_SETLK, &lock);
    } while (locked != 0 && errno == EINTR);
    return locked == 0 || (errno != EAGAIN && errno != EACCES);
  });
}

void UnlockWholeFile(int fd) {
  struct flock lock = WholeFile(F_UNLCK);
  (void)::fcntl(fd, F_OFD_SETLK, &lock);
}

}  // namespace kovalix
