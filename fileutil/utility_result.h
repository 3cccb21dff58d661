#pragma once

// The result that a utility routine gives back in its last argument, and how a DOS error becomes
// one.

#include <cstdint>

#include "platform/dos/dos_error.h"

namespace kovalix {

// The 16-bit result a utility routine writes to its last argument: 0 success; 256 + n when a
// platform call failed with DOS error n; 1 to 12 when a device error was recorded during the
// call; and a few values of single routines.
using UtilityResult = std::int16_t;

inline constexpr UtilityResult kUtilitySuccess = 0;

[[nodiscard]] constexpr UtilityResult PlatformFailure(DosError error) {
  return static_cast<UtilityResult>(256 + DosErrorNumber(error));
}

}  // namespace kovalix
