// The clock services on the host: one localtime_r of the current time for each call, the
// real-time clock for how long ago a file changed; the steady clock is the monotonic one, and a
// pause sleeps on it.
#include "platform/host/clock.h"

#include <ctime>
#include <thread>

namespace kovalix {
namespace {

DosDate DateOf(const std::tm& local) {
  return DosDate{static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
                 static_cast<std::uint8_t>(local.tm_mday)};
}

std::tm LocalNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return local;
}

}  // namespace

DosDate HostClock::GetSystemDate() { return DateOf(LocalNow()); }

LocalTime HostClock::GetLocalTime() {
  const std::tm local = LocalNow();
  return LocalTime{DateOf(local), static_cast<std::uint8_t>(local.tm_hour), static_cast<std::uint8_t>(local.tm_min),
                   static_cast<std::uint8_t>(local.tm_sec), static_cast<std::int32_t>(local.tm_gmtoff)};
}

std::chrono::nanoseconds HostClock::SteadyTime() { return std::chrono::steady_clock::now().time_since_epoch(); }

void HostClock::Pause(std::chrono::nanoseconds length) { std::this_thread::sleep_for(length); }

HostMoment HostClock::Now() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return HostMoment{now.tv_sec, now.tv_nsec};
}

}  // namespace kovalix
