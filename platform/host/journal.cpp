// The run's journal on the host: one O_APPEND write per line, each whole or reported as failed,
// and an fdatasync before an announced step when moves are synced.
#include "platform/host/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace kovalix {

std::expected<HostJournal, std::string> HostJournal::Open(const std::string& path, HostFiles& files,
                                                           MoveDurability durability) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::unexpected(std::string(std::strerror(errno)));
  // A journal is read back by the next run: a device or a pipe cannot be.
  struct stat status{};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISREG(status.st_mode) ? errno : EINVAL;
    ::close(descriptor);
    return std::unexpected(error == EINVAL ? std::string("not a regular file") : std::string(std::strerror(error)));
  }
  if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0) {
    const int error = errno;
    ::close(descriptor);
    return std::unexpected(std::string(std::strerror(error)));
  }
  return HostJournal(descriptor, files, durability);
}

HostJournal::HostJournal(HostJournal&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)), files_(other.files_), durability_(other.durability_) {}

HostJournal::~HostJournal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// A write cut short (a full disk) is taken off again, while the journal ends with it, so that the
// journal never ends in part of a line that the next line would be glued to. The sync takes the
// lines before this one with it.
std::expected<void, std::string> HostJournal::AppendLine(std::string_view line, bool announces) {
  ssize_t written = -1;
  do {
    written = ::write(descriptor_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::unexpected(std::string(std::strerror(errno)));
  if (static_cast<std::size_t>(written) != line.size()) {
    struct stat status{};
    const off_t reached = ::lseek(descriptor_, 0, SEEK_CUR);
    if (reached >= written && ::fstat(descriptor_, &status) == 0 && status.st_size == reached) {
      (void)::ftruncate(descriptor_, reached - written);
    }
    return std::unexpected(std::string(std::strerror(ENOSPC)));
  }
  if (announces && durability_ == MoveDurability::Synced) {
    int synced = -1;
    do {
      synced = ::fdatasync(descriptor_);
    } while (synced < 0 && errno == EINTR);
    if (synced < 0) return std::unexpected(std::string(std::strerror(errno)));
  }
  return {};
}

std::expected<std::string, std::string> HostJournal::ReadJournal() {
  std::string bytes;
  std::array<char, 65536> chunk{};
  for (off_t at = 0;;) {
    const ssize_t count = ::pread(descriptor_, chunk.data(), chunk.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (count == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(count));
    at += count;
  }
}

DosResult<JournaledFile> HostJournal::DescribeFile(std::string_view path) { return files_.DescribeFile(path); }

DosResult<std::string> HostJournal::HostPathOf(std::string_view path) { return files_.HostPathOf(path); }

DosResult<AppendPlace> HostJournal::LastAppend(FileHandle handle) { return files_.LastAppend(handle); }

std::uint32_t HostJournal::ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kovalix
