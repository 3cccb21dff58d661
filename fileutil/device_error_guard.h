#pragma once

// The device-error guard that the presence test and the copy share: while either runs, no device
// error reaches the user, and one that is met is recorded for the routine's result.

#include <cstdint>

#include "fileutil/utility_result.h"
#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"

namespace kovalix {

// Keeps device errors from reaching the user while a utility routine runs, and records them.
// Install saves the handler in force (unless the guard is already installed) and clears the
// recorded number; Remove puts the saved handler back.
void InstallDeviceErrorGuard(DeviceErrorNotification& deviceErrors);
void RemoveDeviceErrorGuard(DeviceErrorNotification& deviceErrors);

// The guard's handler: records the low 8 bits of the device error number and answers "fail".
std::uint8_t DeviceErrorGuardHandler(std::uint16_t deviceErrorInfo);

// The check after a platform call: 256 + n when it failed with DOS error n; otherwise the
// recorded device error, which is 0 when none was seen.
[[nodiscard]] UtilityResult CheckDeviceErrorGuard(DosError callError);

template <class T>
[[nodiscard]] UtilityResult CheckDeviceErrorGuard(const DosResult<T>& outcome) {
  return CheckDeviceErrorGuard(outcome ? DosError::None : outcome.error());
}

}  // namespace kovalix
