#pragma once

// Waiting a bounded time for what another program holds (a lock, a file it is still writing): the
// one policy of how long the program waits and how often it looks again, on the clock service, so
// that a test's clock runs a whole wait at once.

#include <chrono>
#include <functional>
#include <optional>

#include "platform/dos/clock_services.h"

namespace kovalix {

using WaitTime = std::chrono::nanoseconds;

// How long the program waits for what another program holds before it gives up.
struct WaitLimits {
  // For another run to let go of INPUTDIR or OUTPUTDIR: half a second, time enough for a dry
  // run's look at the locks, or --wait's.
  WaitTime runDirectories = std::chrono::milliseconds(500);
  // For what another program holds only for a moment, as the master file's lock while it appends:
  // five seconds, or --wait's when that is longer. One that holds it beyond has hung or holds it
  // on purpose.
  WaitTime briefHold = std::chrono::seconds(5);
};

// The limits of a run with --wait SECONDS (wait), or without it (nullopt).
[[nodiscard]] WaitLimits WaitLimitsFor(std::optional<WaitTime> wait);

// Asks ready until it answers true or the limit has passed on the clock, and tells whether it
// answered true. It asks at once, then after pauses of 1 ms, each twice the one before up to
// 64 ms, the last cut short to end at the limit, where it asks a last time. With a limit of zero
// it asks once and does not pause.
[[nodiscard]] bool WaitUntil(ClockServices& clock, WaitTime limit, const std::function<bool()>& ready);

}  // namespace kovalix
