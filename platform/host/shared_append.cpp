// Appending to a file that other programs append to as well: each append is one write at the
// file's end as it stands under a lock held for that write alone, taken off again whole when the
// disk takes only part of it. Positions are the host's 64-bit ones throughout.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <span>
#include <string>

#include "platform/host/files.h"
#include "platform/host/whole_file_lock.h"
#include "platform/dos/text_end.h"

namespace kovalix {
namespace {

// Where the file's text ends (TextEnd), from its last bytes as they are now.
[[nodiscard]] DosResult<off_t> ReadTextEnd(int fd, off_t size, const auto& hostError) {
  std::array<std::uint8_t, kCtrlZSearchSize> tail{};
  const auto start = static_cast<off_t>(CtrlZSearchStart(static_cast<std::uint64_t>(size)));
  const auto examined = static_cast<std::size_t>(size - start);
  std::size_t held = 0;
  while (held < examined) {
    const ssize_t count = ::pread(fd, tail.data() + held, examined - held, start + static_cast<off_t>(held));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(hostError(errno));
    if (count == 0) break;
    held += static_cast<std::size_t>(count);
  }
  return static_cast<off_t>(TextEnd(static_cast<std::uint64_t>(size), std::span(tail).first(held)));
}

// Reads the bytes from at to the file's end (at most 128), which an append over a Ctrl-Z writes
// over and must put back when it is taken off again.
[[nodiscard]] DosResult<std::string> BytesFrom(int fd, off_t at, off_t size, const auto& hostError) {
  std::string bytes(static_cast<std::size_t>(size - at), '\0');
  std::size_t held = 0;
  while (held < bytes.size()) {
    const ssize_t count = ::pread(fd, bytes.data() + held, bytes.size() - held, at + static_cast<off_t>(held));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(hostError(errno));
    if (count == 0) break;
    held += static_cast<std::size_t>(count);
  }
  bytes.resize(held);
  return bytes;
}

// What one write stored: the count, and the errno of a failure other than a full disk.
struct Stored {
  std::size_t count = 0;
  int error = 0;
};

// Writes every byte, at the position given or, with none, at the end (the descriptor is then in
// append mode). Stops short only when the disk is full (or a host stores nothing of a write).
[[nodiscard]] Stored WriteAll(int fd, std::span<const std::uint8_t> data, std::optional<off_t> at) {
  Stored stored;
  while (stored.count < data.size()) {
    const std::span<const std::uint8_t> rest = data.subspan(stored.count);
    const ssize_t count = at ? ::pwrite(fd, rest.data(), rest.size(), *at + static_cast<off_t>(stored.count))
                             : ::write(fd, rest.data(), rest.size());
    if (count > 0) {
      stored.count += static_cast<std::size_t>(count);
    } else if (count == 0 || errno == ENOSPC || errno == EDQUOT) {
      break;
    } else if (errno != EINTR) {
      stored.error = errno;
      break;
    }
  }
  return stored;
}

[[nodiscard]] bool SetAppendMode(int fd, bool on) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && ::fcntl(fd, F_SETFL, on ? flags | O_APPEND : flags & ~O_APPEND) == 0;
}

// The append itself, made while the file is locked.
DosResult<std::uint16_t> AppendLocked(OpenedFile& file, std::span<const std::uint8_t> data, const auto& hostError) {
  const int fd = file.fd;
  struct stat status{};
  if (::fstat(fd, &status) != 0) return std::unexpected(hostError(errno));
  const off_t size = status.st_size;
  off_t point = size;
  if (file.lastAppend && file.lastAppend->fileSize == size) {
    point = file.lastAppend->end;
  } else {
    const auto textEnd = ReadTextEnd(fd, size, hostError);
    if (!textEnd) return std::unexpected(textEnd.error());
    point = *textEnd;
  }
  auto overwritten = BytesFrom(fd, point, size, hostError);
  if (!overwritten) return std::unexpected(overwritten.error());

  // At the true end the host places the write, so that a program that appends without the lock
  // is not written over either; over a Ctrl-Z it goes where the Ctrl-Z is.
  // The descriptor stays in the mode of its last append, which is nearly always at the end.
  const bool atTrueEnd = point == size;
  if (file.appendMode != atTrueEnd) {
    if (!SetAppendMode(fd, atTrueEnd)) return std::unexpected(hostError(errno));
    file.appendMode = atTrueEnd;
  }
  const Stored stored = WriteAll(fd, data, atTrueEnd ? std::nullopt : std::optional(point));
  file.writtenSinceStamp = true;
  file.lastAppend = std::nullopt;
  if (stored.count == data.size()) {
    // A whole append ended where it began plus its bytes. A program that appended without the
    // lock between the fstat and the write moved its start; the size kept then differs from the
    // file's at the next append, which looks for a Ctrl-Z again and so meets the true end.
    const off_t reached = point + static_cast<off_t>(stored.count);
    file.lastAppend = OpenedFile::AppendEnd{reached, std::max(size, reached), point, std::move(*overwritten)};
    return static_cast<std::uint16_t>(stored.count);
  }

  // Taken off again: the bytes written over are put back (the disk held them before), and the
  // file is cut back to where it ended, while it ends with these bytes. Where the host placed
  // the write at the end, only it knows where that was.
  const off_t reached = atTrueEnd ? ::lseek(fd, 0, SEEK_CUR) : point + static_cast<off_t>(stored.count);
  if (reached < 0) return std::unexpected(hostError(errno));
  const off_t start = reached - static_cast<off_t>(stored.count);
  const off_t formerEnd = atTrueEnd ? start : size;
  const std::size_t overlap = std::min(stored.count, overwritten->size());
  const auto* back = reinterpret_cast<const std::uint8_t*>(overwritten->data());
  bool restored = overlap == 0 || WriteAll(fd, std::span(back, overlap), start).count == overlap;
  if (restored && reached > formerEnd) {
    struct stat after{};
    restored = ::fstat(fd, &after) == 0 && after.st_size == reached && ::ftruncate(fd, formerEnd) == 0;
  }
  if (stored.error != 0) return std::unexpected(hostError(stored.error));
  return static_cast<std::uint16_t>(restored ? 0 : stored.count);
}

}  // namespace

DosResult<std::uint16_t> HostFiles::AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) {
  const auto found = files_.FindFor(handle, OpenAccess::Write);
  if (!found) return std::unexpected(found.error());
  OpenedFile* file = *found;
  data = data.first(std::min(data.size(), kLargestTransfer));
  if (data.empty()) return 0;
  // The lock is held only while another program writes; without locks on the host the appends are
  // still made at the file's true end.
  if (!LockWholeFile(clock_, waitLimits_.briefHold, file->fd)) return std::unexpected(DosError::LockViolation);
  const auto appended = AppendLocked(*file, data, [this](int error) { return HostError(error, HostCall::Write); });
  UnlockWholeFile(file->fd);
  return appended;
}

}  // namespace kovalix
