#pragma once

#include <cstdint>
#include <optional>

#include "platform/dos_error.h"

namespace kovalix {

// The device-error notification. A handler receives the device error number in the low 8 bits
// of its argument and answers what the failing call should do; only kDeviceErrorAnswerFail is
// carried out, and every call that meets a device error fails with DosError::FailedOnDeviceError.
using DeviceErrorHandler = std::uint8_t (*)(std::uint16_t deviceErrorInfo);
inline constexpr std::uint8_t kDeviceErrorAnswerFail = 3;

// The handler in force; empty (nullptr) when the program starts.
[[nodiscard]] DeviceErrorHandler GetDeviceErrorHandler();
void SetDeviceErrorHandler(DeviceErrorHandler handler);

// For the services: hands a device error to the handler in force, remembers it for
// LastDeviceError(), and gives the error the failing call returns.
[[nodiscard]] DosError RaiseDeviceError(DeviceError error);

// The device error that made the last call fail with FailedOnDeviceError, as the extended error
// information reports it. Empty when no device error has been raised since ClearLastDeviceError.
[[nodiscard]] std::optional<DeviceError> LastDeviceError();
void ClearLastDeviceError();

}  // namespace kovalix
