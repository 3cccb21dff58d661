// Raising a device error: it is remembered, and the handler in force is told; the call fails.
#include "platform/dos/device_error.h"

namespace kovalix {

DosError DeviceErrorNotification::Raise(DeviceError error) {
  lastError_ = error;
  if (handler_ != nullptr) {
    // Only "fail" is carried out: there is nobody to retry for, and ignoring would hide the fault.
    (void)handler_(static_cast<std::uint16_t>(error));
  }
  return DosError::FailedOnDeviceError;
}

}  // namespace kovalix
