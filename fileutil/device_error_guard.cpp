// The guard's state: the handler it replaced and the device error it recorded, one of each for the
// whole program.
#include "fileutil/device_error_guard.h"

namespace kovalix {
namespace {

DeviceErrorHandler savedHandler = nullptr;
bool handlerSaved = false;
std::uint16_t recordedNumber = 0;

}  // namespace

void InstallDeviceErrorGuard(DeviceErrorNotification& deviceErrors) {
  if (!handlerSaved) {
    savedHandler = deviceErrors.Handler();
    handlerSaved = true;
    deviceErrors.SetHandler(DeviceErrorGuardHandler);
  }
  recordedNumber = 0;
}

void RemoveDeviceErrorGuard(DeviceErrorNotification& deviceErrors) {
  if (handlerSaved) {
    deviceErrors.SetHandler(savedHandler);
    savedHandler = nullptr;
    handlerSaved = false;
  }
}

std::uint8_t DeviceErrorGuardHandler(std::uint16_t deviceErrorInfo) {
  recordedNumber = deviceErrorInfo & 0xFF;
  return kDeviceErrorAnswerFail;
}

UtilityResult CheckDeviceErrorGuard(DosError callError) {
  if (callError != DosError::None) return PlatformFailure(callError);
  return static_cast<UtilityResult>(recordedNumber);
}

}  // namespace kovalix
