// The marks of the runs under way on a journal: one byte each, locked with F_OFD_SETLK.
#include "platform/host/run_marks.h"

#include <fcntl.h>

#include <cerrno>

namespace kovalix {
namespace {

// Far past any journal's end, and below the largest offset a lock may name.
constexpr off_t kFirstMark = off_t{1} << 62;

struct flock MarkOf(std::uint32_t processId) {
  struct flock mark{};
  mark.l_type = F_WRLCK;
  mark.l_whence = SEEK_SET;
  mark.l_start = kFirstMark + static_cast<off_t>(processId);
  mark.l_len = 1;
  return mark;
}

}  // namespace

bool MarkRunUnderWay(int fd, std::uint32_t processId) {
  struct flock mark = MarkOf(processId);
  int locked = -1;
  do {
    locked = ::fcntl(fd, F_OFD_SETLK, &mark);
  } while (locked != 0 && errno == EINTR);
  return locked == 0;
}

bool RunIsMarkedUnderWay(int fd, std::uint32_t processId) {
  struct flock mark = MarkOf(processId);
  int asked = -1;
  do {
    asked = ::fcntl(fd, F_OFD_GETLK, &mark);
  } while (asked != 0 && errno == EINTR);
  return asked == 0 && mark.l_type != F_UNLCK;
}

}  // namespace kovalix
