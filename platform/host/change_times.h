#pragma once

// The host's change times read against the clock: when what was kept of a directory or a file at
// one change time may still be trusted.

#include <time.h>

#include <cstdint>

namespace kovalix {

// When something happened, as the clock that the directory index is given tells it. The program
// keeps the host's real-time clock; a test hands a clock of its own.
using IndexClock = timespec (*)();

[[nodiscard]] inline std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

[[nodiscard]] inline bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times come from the kernel's coarse clock, which runs up to one tick behind the fine
// one; two ticks cover that with room to spare.
[[nodiscard]] inline std::int64_t TimestampUncertainty() {
  static const std::int64_t uncertainty = [] {
    timespec resolution{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return std::int64_t{10'000'000};
    return 2 * Nanoseconds(resolution);
  }();
  return uncertainty;
}

// True when a change time lies far enough before the moment looked that a second change in its
// tick, which would show the same time, would have been made before that moment too.
[[nodiscard]] inline bool SettledBefore(const timespec& changeTime, const timespec& looked) {
  return Nanoseconds(changeTime) + TimestampUncertainty() < Nanoseconds(looked);
}

}  // namespace kovalix
