/*
 * Breaks the host's current time down in the local zone and shifts tm's 1900-based year and
 * zero-based month into a DosDate.
 */
#include "platform/host_clock.h"

#include <ctime>

namespace kovalix {

DosDate HostClock::GetSystemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DosDate{static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
                 static_cast<std::uint8_t>(local.tm_mday)};
}

}  // namespace kovalix
