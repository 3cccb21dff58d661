#pragma once

// Which run error a failed platform call gives: the same DOS error means a different number to
// different file statements.

#include <cstddef>
#include <optional>

#include "driver/run_error.h"
#include "platform/dos/dos_error.h"

namespace kovalix {

// The driver's file statements, as far as each turns a platform failure into its own run error.
enum class FileStatement : std::uint8_t {
  OpenForInput,   // an existing file opened for reading (the listing)
  OpenForAppend,  // an existing file opened for reading and writing (the master directory file)
  Create,         // a file that has to be made (a missing master directory file, a new listing)
  OpenForWrite,   // a file about to be written anew (the listing before its rewrite), or replaced
  Transfer,       // a read, write, seek, commit or close of an open file
  Delete,
};
inline constexpr std::size_t kFileStatementCount = static_cast<std::size_t>(FileStatement::Delete) + 1;

// The run error of a failed platform call made by the statement. A call that failed on a device
// error (FailedOnDeviceError) gives the run error of the device error behind it, lastDeviceError
// as the device-error notification reports it.
[[nodiscard]] RunErrorNumber RunErrorForDosError(FileStatement statement, DosError error,
                                                 std::optional<DeviceError> lastDeviceError);

// Write-protected 70, unknown unit 68, not ready 71, unknown media 72, any other (or none) 57.
[[nodiscard]] RunErrorNumber RunErrorForDeviceError(std::optional<DeviceError> error);

}  // namespace kovalix
