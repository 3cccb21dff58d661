#pragma once

// The run log on a POSIX host: a file opened for appending, as a shell's ">>" opens it.

#include <expected>
#include <string>

#include "platform/dos/run_log_services.h"

namespace kovalix {

class HostRunLog final : public RunLogServices {
 public:
  // Opens the file at the host path for appending, creating it when missing (its permissions
  // those the umask leaves of 0666). Gives the host's words for why it cannot be opened.
  [[nodiscard]] static std::expected<HostRunLog, std::string> Open(const std::string& path);

  HostRunLog(HostRunLog&& other) noexcept;
  HostRunLog& operator=(HostRunLog&&) = delete;
  ~HostRunLog() override;

  [[nodiscard]] std::expected<void, std::string> AppendLine(std::string_view line) override;
  [[nodiscard]] std::uint32_t ProcessId() override;

 private:
  explicit HostRunLog(int descriptor) : descriptor_(descriptor) {}

  int descriptor_;
};

}  // namespace kovalix
