// The mapping as tables: one row per DOS error with a column per file statement, a row for any
// other failure, and the device errors' numbers.
#include "driver/run_error_mapping.h"

#include <array>

namespace kovalix {
namespace {

using enum RunErrorNumber;

struct DosErrorRow {
  DosError error;
  std::array<RunErrorNumber, kFileStatementCount> byStatement;  // in the order of FileStatement
};

// Columns: OpenForInput, OpenForAppend, Create, OpenForWrite, Transfer, Delete. A missing file
// handle means "too many files" only where a file is made or written anew; reading or appending
// to an existing one reports it as that open's usual failure.
constexpr DosErrorRow kDosErrorRows[] = {
    {DosError::FileNotFound, {FileNotFound, FileNotFound, FileNotFound, FileNotFound, PathFileAccessError, FileNotFound}},
    {DosError::PathNotFound, {PathNotFound, PathNotFound, PathNotFound, PathNotFound, PathNotFound, PathNotFound}},
    {DosError::TooManyOpenFiles, {FileNotFound, PathFileAccessError, TooManyFiles, TooManyFiles, TooManyFiles, FileNotFound}},
    // Creating a file is refused when its directory has no room for it.
    {DosError::AccessDenied, {PathFileAccessError, PathFileAccessError, TooManyFiles, PathFileAccessError, PathFileAccessError, PathFileAccessError}},
    {DosError::InvalidDrive, {DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable, DeviceUnavailable}},
    {DosError::SharingViolation, {PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied}},
    {DosError::LockViolation, {PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied, PermissionDenied}},
};

// Any other failure: an open or a delete that fails for a reason not named counts as a file not
// found; any other statement as refused access.
constexpr std::array<RunErrorNumber, kFileStatementCount> kOtherFailure = {
    FileNotFound, FileNotFound, PathFileAccessError, PathFileAccessError, PathFileAccessError, FileNotFound};

}  // namespace

RunErrorNumber RunErrorForDeviceError(std::optional<DeviceError> error) {
  if (!error) return DeviceIoError;
  switch (*error) {
    case DeviceError::WriteProtected: return PermissionDenied;
    case DeviceError::UnknownUnit: return DeviceUnavailable;
    case DeviceError::NotReady: return DiskNotReady;
    case DeviceError::UnknownMedia: return DiskMediaError;
    default: return DeviceIoError;
  }
}

RunErrorNumber RunErrorForDosError(FileStatement statement, DosError error,
                                   std::optional<DeviceError> lastDeviceError) {
  if (error == DosError::FailedOnDeviceError) return RunErrorForDeviceError(lastDeviceError);
  const auto column = static_cast<std::size_t>(statement);
  for (const auto& row : kDosErrorRows) {
    if (row.error == error) return row.byStatement[column];
  }
  return kOtherFailure[column];
}

}  // namespace kovalix
