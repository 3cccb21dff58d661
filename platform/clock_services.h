#pragma once

#include "platform/dos_types.h"
#include "platform/service_calls.h"

namespace kovalix {

// The system clock.
#define KOVALIX_CLOCK_CALLS(CALL, ACTION) CALL(DosDate, GetSystemDate, (), ())

class ClockServices {
 public:
  virtual ~ClockServices() = default;
  KOVALIX_CLOCK_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
};

}  // namespace kovalix
