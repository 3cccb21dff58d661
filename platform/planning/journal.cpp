// The dry run's journal: the host file read whole, nothing written to it.
#include "platform/planning/journal.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

#include "platform/host/run_marks.h"

namespace kovalix {

std::expected<std::string, std::string> PlanningJournal::ReadJournal() {
  int fd = -1;
  do {
    // O_NONBLOCK keeps the open from waiting for a writer when the path names a FIFO, and O_NOCTTY
    // keeps a terminal from becoming the process's own.
    fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  // A journal that isn't there reads the same as an empty one; any other failure to open is
  // returned as its error text.
  if (fd < 0 && errno == ENOENT) return std::string();
  if (fd < 0) return std::unexpected(std::string(std::strerror(errno)));
  std::string bytes;
  std::array<char, 65536> chunk{};
  for (;;) {
    const ssize_t count = ::read(fd, chunk.data(), chunk.size());
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) {
      // Taken before the close, which may change errno and so the text returned below.
      const int error = errno;
      ::close(fd);
      if (count < 0) return std::unexpected(std::string(std::strerror(error)));
      return bytes;
    }
    bytes.append(chunk.data(), static_cast<std::size_t>(count));
  }
}

std::uint32_t PlanningJournal::ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool PlanningJournal::RunIsUnderWay(std::uint32_t processId) {
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  // A journal that can't be opened for any reason, absence included, counts as no run under way.
  if (fd < 0) return false;
  const bool underWay = RunIsMarkedUnderWay(fd, processId);
  ::close(fd);
  return underWay;
}

}  // namespace kovalix
