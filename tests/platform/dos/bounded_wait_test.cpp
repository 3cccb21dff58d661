// The bounded wait on a stepped clock: how often it asks, where it ends, and the limits --wait
// gives.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "platform/dos/bounded_wait.h"
#include "tests/support/stepped_clock.h"

namespace kovalix {
namespace {

using namespace std::chrono_literals;

TEST(BoundedWait, AsksUntilReadyOrTheLimitAndEndsExactlyAtTheLimit) {
  const struct {
    const char* what;
    WaitTime limit;
    int readyAtAsk;  // 0: never
    bool ready;
    int asks;
    WaitTime ended;  // on the clock
  } cases[] = {
      {"ready at once", 500ms, 1, true, 1, 0ms},
      {"ready at the third ask, after pauses of 1 and 2 ms", 500ms, 3, true, 3, 3ms},
      {"a limit of zero asks once", 0ms, 0, false, 1, 0ms},
      // 1 + 2 + ... + 32 ms, six pauses of 64 ms, the last cut to 53 ms
      {"never ready", 500ms, 0, false, 14, 500ms},
      {"a limit below the first pause", 300us, 0, false, 2, 300us},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SteppedClock clock;
    int asks = 0;
    EXPECT_EQ(WaitUntil(clock, c.limit, [&] { return ++asks == c.readyAtAsk; }), c.ready);
    EXPECT_EQ(asks, c.asks);
    EXPECT_EQ(clock.now, c.ended);
  }
}

TEST(BoundedWait, WaitSecondsReplaceTheRunDirectoriesWaitAndLengthenTheBriefOne) {
  const struct {
    std::optional<WaitTime> wait;
    WaitTime runDirectories;
    WaitTime briefHold;
  } cases[] = {
      {std::nullopt, 500ms, 5s},
      {0s, 0s, 5s},
      {250ms, 250ms, 5s},
      {60s, 60s, 60s},
  };
  for (const auto& c : cases) {
    const WaitLimits limits = WaitLimitsFor(c.wait);
    EXPECT_EQ(limits.runDirectories, c.runDirectories);
    EXPECT_EQ(limits.briefHold, c.briefHold);
  }
}

}  // namespace
}  // namespace kovalix
