#pragma once

// A clock for tests whose steady time moves only when the program pauses, so that a wait runs
// its whole course at once and a test says at what time on it another program lets go.

#include <chrono>
#include <functional>

#include "platform/host/clock.h"

namespace kovalix::testing {

// The host's date, local time and time now; a steady time that starts at zero and moves by each pause.
class SteppedClock final : public ClockServices {
 public:
  [[nodiscard]] DosDate GetSystemDate() override { return host_.GetSystemDate(); }
  [[nodiscard]] LocalTime GetLocalTime() override { return host_.GetLocalTime(); }
  [[nodiscard]] HostMoment Now() override { return host_.Now(); }
  [[nodiscard]] std::chrono::nanoseconds SteadyTime() override { return now; }
  void Pause(std::chrono::nanoseconds length) override {
    now += length;
    ++pauses;
    if (afterPause) afterPause(now);
  }

  std::chrono::nanoseconds now{};
  int pauses = 0;
  // Called after each pause with the time then.
  std::function<void(std::chrono::nanoseconds)> afterPause;

 private:
  HostClock host_;
};

}  // namespace kovalix::testing
