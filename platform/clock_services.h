#pragma once

// The system clock the program takes from DOS.

#include "platform/dos_types.h"

namespace kovalix {

// The system clock.
class ClockServices {
 public:
  virtual ~ClockServices() = default;

  // Today's date, in local time.
  [[nodiscard]] virtual DosDate GetSystemDate() = 0;
};

}  // namespace kovalix
