// Copies between two open files in the host, keeping a sparse source's holes.
#include "platform/host/copy.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace kovalix {
namespace {

constexpr blkcnt_t kBlockUnit = 512;  // st_blocks counts 512-byte units whatever the file system
constexpr std::size_t kExtentBuffer = 64 * 1024;

// Whether copy_file_range failed because it cannot copy between these files at all: other file
// systems, or one without it.
[[nodiscard]] bool KernelCannot(int error) {
  return error == EXDEV || error == EOPNOTSUPP || error == EINVAL || error == ENOSYS || error == EBADF;
}

// Copies up to length bytes in the kernel, from the positions given, or from and moving on the
// files' own positions where none are; gives the count copied, short where the kernel stopped.
[[nodiscard]] off_t CopyInKernel(int source, off_t* from, int destination, off_t* to, off_t length) {
  off_t total = 0;
  while (total < length) {
    const ssize_t count = ::copy_file_range(source, from, destination, to, static_cast<std::size_t>(length - total), 0);
    if (count > 0) {
      total += count;
    } else if (count == 0 || errno != EINTR) {
      break;
    }
  }
  return total;
}

// Copies up to length bytes at the offsets given through the buffer; gives the count copied,
// short where a read or a write stopped.
[[nodiscard]] off_t CopyThrough(std::vector<char>& buffer, int source, off_t from, int destination, off_t to,
                                off_t length) {
  off_t total = 0;
  while (total < length) {
    const auto asked = static_cast<std::size_t>(std::min<off_t>(length - total, static_cast<off_t>(buffer.size())));
    const ssize_t read = ::pread(source, buffer.data(), asked, from + total);
    if (read < 0 && errno == EINTR) continue;
    if (read <= 0) break;
    ssize_t written = 0;
    while (written < read) {
      const ssize_t count = ::pwrite(destination, buffer.data() + written, static_cast<std::size_t>(read - written),
                                     to + total + written);
      if (count > 0) {
        written += count;
      } else if (count == 0 || errno != EINTR) {
        return total + written;
      }
    }
    total += read;
  }
  return total;
}

// The copy of a source with holes: its data extent by extent, the files' positions set after it.
[[nodiscard]] std::uint64_t CopyExtents(int source, int destination) {
  const off_t from = ::lseek(source, 0, SEEK_CUR);
  const off_t to = ::lseek(destination, 0, SEEK_CUR);
  if (from < 0 || to < 0) return 0;
  // How far the source has been copied; the destination stands as far from where it started.
  off_t reached = from;
  bool stopped = false;
  std::vector<char> buffer;  // only where the kernel cannot copy between the files
  const bool told = ForEachDataExtent(source, from, [&](off_t start, off_t end) {
    const off_t length = end - start;
    const off_t at = to + (start - from);
    off_t copied = 0;
    if (buffer.empty()) {
      off_t in = start;
      off_t out = at;
      copied = CopyInKernel(source, &in, destination, &out, length);
      if (copied == 0 && KernelCannot(errno)) buffer.resize(kExtentBuffer);
    }
    if (!buffer.empty()) copied += CopyThrough(buffer, source, start + copied, destination, at + copied, length - copied);
    stopped = copied < length;
    // The hole before the extent counts as copied only with data of the extent after it.
    if (copied > 0 || !stopped) reached = start + copied;
    return !stopped;
  });
  // A hole at the end of the source becomes the destination's by its size alone.
  if (told && !stopped) {
    const off_t end = ::lseek(source, 0, SEEK_END);
    if (end > reached && ::ftruncate(destination, to + (end - from)) == 0) reached = end;
  }
  // Looking for the extents moved the source's position.
  (void)::lseek(source, reached, SEEK_SET);
  (void)::lseek(destination, to + (reached - from), SEEK_SET);
  return static_cast<std::uint64_t>(reached - from);
}

}  // namespace

bool HasHoles(const struct stat& status) { return status.st_blocks * kBlockUnit < status.st_size; }

bool ForEachDataExtent(int fd, off_t offset, const std::function<bool(off_t start, off_t end)>& each) {
  for (off_t position = offset;;) {
    const off_t start = ::lseek(fd, position, SEEK_DATA);
    // No data from here to the end of the file: the rest is a hole.
    if (start < 0) return errno == ENXIO;
    const off_t end = ::lseek(fd, start, SEEK_HOLE);
    if (end < 0) return false;
    if (!each(start, end)) return true;
    position = end;
  }
}

std::uint64_t CopyInHost(int source, int destination, const struct stat& sourceStatus) {
  if (HasHoles(sourceStatus)) return CopyExtents(source, destination);
  // The size the source had as it was opened, from where it stands (its start, for a copy): the
  // kernel stops at its end if it is less now, and the reads after find more if it grew.
  if (sourceStatus.st_size <= 0) return 0;
  return static_cast<std::uint64_t>(CopyInKernel(source, nullptr, destination, nullptr, sourceStatus.st_size));
}

}  // namespace kovalix
