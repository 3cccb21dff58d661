// The run log on the host: one write per line with O_APPEND, each line whole or reported as failed.
#include "platform/host/run_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace kovalix {
namespace {

std::string HostWords(int error) { return std::strerror(error); }

}  // namespace

std::expected<HostRunLog, std::string> HostRunLog::Open(const std::string& path) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY, 0666);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::unexpected(HostWords(errno));
  return HostRunLog(descriptor);
}

HostRunLog::HostRunLog(HostRunLog&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}

HostRunLog::~HostRunLog() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// With O_APPEND each write goes to the end of the file as it is then, in one step, so a line
// written whole never lands inside another process's line. A write cut short is not carried on:
// what it left would be the first part of a line that a later write, another run's perhaps, ends.
std::expected<void, std::string> HostRunLog::AppendLine(std::string_view line) {
  ssize_t written = -1;
  do {
    written = ::write(descriptor_, line.data(), line.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::unexpected(HostWords(errno));
  if (static_cast<std::size_t>(written) != line.size()) return std::unexpected(HostWords(ENOSPC));
  return {};
}

std::uint32_t HostRunLog::ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

}  // namespace kovalix
