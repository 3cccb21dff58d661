// A whole copy to a new file: read and written in chunks, synced, taken away again on a failure.
#include "platform/host/whole_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace kovalix {

std::expected<void, std::string> CopyToNewFile(HostActions& actions, const std::string& from, const std::string& to) {
  // O_NOFOLLOW makes the open itself fail when the last part of the path is a link, so no separate
  // check can go stale.
  const int source = actions.Open(AT_FDCWD, from.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC, 0);
  if (source < 0) return std::unexpected(std::string(std::strerror(errno)));
  // O_EXCL fails when anything is already at the path, and that failure returns before the Unlink
  // below, so only a file made here is ever removed.
  const int copy = actions.Open(AT_FDCWD, to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (copy < 0) {
    // Kept before close, which may change errno.
    const int error = errno;
    ::close(source);
    return std::unexpected(std::string(std::strerror(error)));
  }
  std::array<char, 65536> chunk{};
  int error = 0;
  for (;;) {
    const ssize_t count = ::read(source, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      if (count < 0) error = errno;
      break;
    }
    // A write may store only part: if 40,000 of 65,536 bytes go out, the next starts at 40,000 and
    // asks for 25,536.
    for (ssize_t done = 0; done < count && error == 0;) {
      const ssize_t written = ::write(copy, chunk.data() + done, static_cast<std::size_t>(count - done));
      if (written < 0 && errno == EINTR) continue;
      // A write that stores nothing counts as a full disk, since repeating it might never end.
      if (written <= 0) error = written < 0 ? errno : ENOSPC;
      if (written > 0) done += written;
    }
    if (error != 0) break;
  }
  if (error == 0 && ::fsync(copy) != 0) error = errno;
  ::close(source);
  ::close(copy);
  if (error != 0) {
    (void)actions.Unlink(AT_FDCWD, to.c_str());
    return std::unexpected(std::string(std::strerror(error)));
  }
  return {};
}

}  // namespace kovalix
