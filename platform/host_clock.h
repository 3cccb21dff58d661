#pragma once

#include "platform/clock_services.h"

namespace kovalix {

// The system date from the host's clock, in local time.
class HostClock final : public ClockServices {
 public:
  KOVALIX_CLOCK_CALLS(KOVALIX_DECLARE_OVERRIDE_CALL, KOVALIX_DECLARE_OVERRIDE_ACTION)
};

}  // namespace kovalix
