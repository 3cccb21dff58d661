#pragma once

// The run log on a POSIX host: a file opened for appending, as a shell's ">>" opens it, each line
// whole in it or not there at all.

#include <expected>
#include <string>
#include <utility>

#include "platform/dos/bounded_wait.h"
#include "platform/dos/clock_services.h"
#include "platform/dos/run_log_services.h"

namespace kovalix {

class HostRunLog final : public RunLogServices {
 public:
  // Opens the file at the host path for appending. A missing one is not made yet: its directory
  // is looked at, and the file is created (its permissions those the umask leaves of 0666) by
  // the first line, so that a run that refuses the log leaves nothing behind. A named pipe opens
  // only while a program reads it: the open never waits for one. Gives the host's words for why
  // it cannot be opened. Another run's hold on the log, for the instant of its write, is waited
  // for on the clock up to the limit.
  [[nodiscard]] static std::expected<HostRunLog, std::string> Open(const std::string& path, ClockServices& clock,
                                                                    WaitTime lockWait);

  HostRunLog(HostRunLog&& other) noexcept;
  HostRunLog& operator=(HostRunLog&&) = delete;
  ~HostRunLog() override;

  [[nodiscard]] std::expected<void, std::string> AppendLine(std::string_view line) override;
  [[nodiscard]] std::uint32_t ProcessId() override;

 private:
  HostRunLog(std::string path, ClockServices& clock, WaitTime lockWait)
      : path_(std::move(path)), clock_(clock), lockWait_(lockWait) {}
  // Opens the file, creating it when it is missing and create says so; errno tells a failure.
  [[nodiscard]] bool OpenFile(bool create);

  std::string path_;
  int descriptor_ = -1;  // until the file is open
  // A regular file, whose lines are written under its lock and cut back when cut short; a pipe or
  // a device only takes them.
  bool regular_ = false;
  ClockServices& clock_;
  WaitTime lockWait_;
};

}  // namespace kovalix
