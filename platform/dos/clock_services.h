#pragma once

// The system clock the program takes from DOS, and the steady clock that its waits run on.

#include <chrono>
#include <cstdint>

#include "platform/dos/dos_types.h"

namespace kovalix {

// A moment in local time, to the second, with local time's offset from UTC then.
struct LocalTime {
  DosDate date;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  std::uint8_t second = 0;
  std::int32_t utcOffsetSeconds = 0;  // east of Greenwich positive
};

// A moment as the host stamps its files' changes with it: seconds and nanoseconds since 1970, UTC.
struct HostMoment {
  std::int64_t seconds = 0;
  std::int64_t nanoseconds = 0;
  friend auto operator<=>(const HostMoment&, const HostMoment&) = default;
};

// The system clock.
class ClockServices {
 public:
  virtual ~ClockServices() = default;

  // Today's date, in local time.
  [[nodiscard]] virtual DosDate GetSystemDate() = 0;

  // The time now, in local time with its offset from UTC: the run log's time of each line.
  [[nodiscard]] virtual LocalTime GetLocalTime() = 0;

  // The time on a clock that never steps back (a change of the system's time leaves it alone),
  // counted from an instant of its own: what a wait measures.
  [[nodiscard]] virtual std::chrono::nanoseconds SteadyTime() = 0;

  // Lets the given time pass before the program goes on: the host sleeps; a test's clock steps.
  virtual void Pause(std::chrono::nanoseconds length) = 0;

  // The time now, on the clock that stamps the host's file changes: how long ago a file changed.
  [[nodiscard]] virtual HostMoment Now() = 0;
};

}  // namespace kovalix
