#pragma once

// The run log that the Linux tool keeps when asked (--log FILE): a host file that the run's lines
// are appended to as its events happen. It is no DOS service, so it stands beside the bundle of
// those rather than in it.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace kovalix {

class RunLogServices {
 public:
  virtual ~RunLogServices() = default;

  // Appends the line, its LF included, at the log's end in one write, so that the lines of runs
  // that share the log never mix. Gives the host's words for the failure when the line was not
  // written whole.
  [[nodiscard]] virtual std::expected<void, std::string> AppendLine(std::string_view line) = 0;

  // The number of this process on the host, which tells one run's lines from another's.
  [[nodiscard]] virtual std::uint32_t ProcessId() = 0;
};

}  // namespace kovalix
