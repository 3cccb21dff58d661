#pragma once

// Host errors in DOS terms: which DOS error or device error each errno stands for, by the kind of
// call that met it.

#include <optional>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"

namespace kovalix {

// The kind of host call that failed; a few host errors mean different things for each.
// Committing and closing count as writes: they push out what was written.
enum class HostCall : std::uint8_t { Open, Create, Read, Write, Other };

// What a host error is in DOS terms: a DOS error, or a device error for the device-error
// handler.
struct HostFailure {
  DosError error = DosError::GeneralFailure;
  std::optional<DeviceError> device;
  friend bool operator==(const HostFailure&, const HostFailure&) = default;
};

// The one errno table. ENOSPC and EDQUOT on a write are not failures (the write stores fewer
// bytes); the write loop handles them before asking here.
[[nodiscard]] HostFailure ClassifyHostError(int error, HostCall call);

// The DOS error a call returns for a host error: a device error goes to the handler in force
// first (DeviceErrorNotification::Raise) and the call fails with FailedOnDeviceError.
[[nodiscard]] DosError ReportHostError(DeviceErrorNotification& deviceErrors, int error, HostCall call);

}  // namespace kovalix
