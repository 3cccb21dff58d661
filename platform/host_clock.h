#pragma once

#include "platform/clock_services.h"

namespace kovalix {

// The system date from the host's clock, in local time.
class HostClock final : public ClockServices {
 public:
  [[nodiscard]] DosDate GetSystemDate() override;
};

}  // namespace kovalix
