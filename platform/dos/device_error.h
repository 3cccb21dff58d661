#pragma once

// Device errors as DOS reports them: the handler the program installs, and the notification through
// which the services raise an error and the program reads which one it was.

#include <cstdint>
#include <optional>

#include "platform/dos/dos_error.h"

namespace kovalix {

// A device-error handler receives the device error number in the low 8 bits of its argument and
// answers what the failing call should do; only kDeviceErrorAnswerFail is carried out, and every
// call that meets a device error fails with DosError::FailedOnDeviceError.
using DeviceErrorHandler = std::uint8_t (*)(std::uint16_t deviceErrorInfo);
inline constexpr std::uint8_t kDeviceErrorAnswerFail = 3;

// The device-error notification: the handler in force (its interrupt vector) and the device
// error that the extended error information reports. The services that meet device errors hold
// it and raise them through it; the program reads and sets the handler through it.
class DeviceErrorNotification {
 public:
  // The handler in force; empty (nullptr) when the program starts.
  [[nodiscard]] DeviceErrorHandler Handler() const { return handler_; }
  void SetHandler(DeviceErrorHandler handler) { handler_ = handler; }

  // For the services: hands a device error to the handler in force, remembers it for
  // LastError(), and gives the error the failing call returns.
  [[nodiscard]] DosError Raise(DeviceError error);

  // The device error that made the last call fail with FailedOnDeviceError, as the extended error
  // information reports it. Empty while no device error has been raised.
  [[nodiscard]] std::optional<DeviceError> LastError() const { return lastError_; }

 private:
  DeviceErrorHandler handler_ = nullptr;
  std::optional<DeviceError> lastError_;
};

}  // namespace kovalix
