#pragma once

// The clock services on the host: the date, the local time and the time now from the system clock,
// waits on its monotonic clock.

#include "platform/dos/clock_services.h"

namespace kovalix {

// The system date and time from the host's clock, in local time (the TZ environment variable's
// zone, or the host's).
class HostClock final : public ClockServices {
 public:
  [[nodiscard]] DosDate GetSystemDate() override;
  [[nodiscard]] LocalTime GetLocalTime() override;
  // The host's monotonic clock, and a sleep on it.
  [[nodiscard]] std::chrono::nanoseconds SteadyTime() override;
  void Pause(std::chrono::nanoseconds length) override;
  [[nodiscard]] HostMoment Now() override;
};

}  // namespace kovalix
