#include "platform/device_error.h"

namespace kovalix {
namespace {

DeviceErrorHandler handlerInForce = nullptr;
std::optional<DeviceError> lastDeviceError;

}  // namespace

DeviceErrorHandler GetDeviceErrorHandler() { return handlerInForce; }

void SetDeviceErrorHandler(DeviceErrorHandler handler) { handlerInForce = handler; }

DosError RaiseDeviceError(DeviceError error) {
  lastDeviceError = error;
  if (handlerInForce != nullptr) {
    // Only "fail" is carried out: there is nobody to retry for, and ignoring would hide the fault.
    (void)handlerInForce(static_cast<std::uint16_t>(error));
  }
  return DosError::FailedOnDeviceError;
}

std::optional<DeviceError> LastDeviceError() { return lastDeviceError; }

void ClearLastDeviceError() { lastDeviceError.reset(); }

}  // namespace kovalix
