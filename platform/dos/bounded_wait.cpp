// The bounded wait: ask, pause, ask again, with pauses that grow to a bound and end at the limit.
#include "platform/dos/bounded_wait.h"

#include <algorithm>

namespace kovalix {
namespace {

constexpr WaitTime kFirstPause = std::chrono::milliseconds(1);
constexpr WaitTime kLongestPause = std::chrono::milliseconds(64);

}  // namespace

WaitLimits WaitLimitsFor(std::optional<WaitTime> wait) {
  WaitLimits limits;
  if (wait) {
    limits.runDirectories = *wait;
    limits.briefHold = std::max(limits.briefHold, *wait);
  }
  return limits;
}

bool WaitUntil(ClockServices& clock, WaitTime limit, const std::function<bool()>& ready) {
  const WaitTime end = clock.SteadyTime() + limit;
  WaitTime pause = kFirstPause;
  while (!ready()) {
    const WaitTime left = end - clock.SteadyTime();
    if (left <= WaitTime::zero()) return false;
    clock.Pause(std::min(pause, left));
    pause = std::min(pause * 2, kLongestPause);
  }
  return true;
}

}  // namespace kovalix
