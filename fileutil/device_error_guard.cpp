#include "fileutil/device_error_guard.h"

#include "platform/device_error.h"

namespace kovalix {
namespace {

DeviceErrorHandler savedHandler = nullptr;
bool handlerSaved = false;
std::uint16_t recordedNumber = 0;

}  // namespace

void InstallDeviceErrorGuard() {
  if (!handlerSaved) {
    savedHandler = GetDeviceErrorHandler();
    handlerSaved = true;
    SetDeviceErrorHandler(DeviceErrorGuardHandler);
  }
  recordedNumber = 0;
}

void RemoveDeviceErrorGuard() {
  if (handlerSaved) {
    SetDeviceErrorHandler(savedHandler);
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
