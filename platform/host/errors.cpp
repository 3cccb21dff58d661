// The errno table, read in order, and the report of a device error through the notification.
#include "platform/host/errors.h"

#include <cerrno>

namespace kovalix {
namespace {

[[nodiscard]] constexpr HostFailure Fails(DosError error) { return HostFailure{error, std::nullopt}; }
[[nodiscard]] constexpr HostFailure Raises(DeviceError device) { return HostFailure{DosError::FailedOnDeviceError, device}; }

struct HostErrorRow {
  int error;
  std::optional<HostCall> call;  // empty: any call
  HostFailure failure;
};

// Rows are read in order; a row for one kind of call stands before the row for any call.
// ENOENT is 2 here; path resolution tells a missing directory of the path (3) apart itself.
const HostErrorRow kHostErrorRows[] = {
    {ENOENT, {}, Fails(DosError::FileNotFound)},
    {ENOTDIR, {}, Fails(DosError::PathNotFound)},
    {ELOOP, {}, Fails(DosError::PathNotFound)},
    {ENAMETOOLONG, {}, Fails(DosError::PathNotFound)},
    {EACCES, {}, Fails(DosError::AccessDenied)},
    {EPERM, {}, Fails(DosError::AccessDenied)},
    {EISDIR, {}, Fails(DosError::AccessDenied)},
    {EMFILE, {}, Fails(DosError::TooManyOpenFiles)},
    {ENFILE, {}, Fails(DosError::TooManyOpenFiles)},
    {ENOSPC, HostCall::Create, Fails(DosError::AccessDenied)},
    {EDQUOT, HostCall::Create, Fails(DosError::AccessDenied)},
    {EBUSY, {}, Fails(DosError::SharingViolation)},
    {ETXTBSY, {}, Fails(DosError::SharingViolation)},
    {EROFS, {}, Raises(DeviceError::WriteProtected)},
    {EIO, HostCall::Write, Raises(DeviceError::WriteFault)},
    {EIO, HostCall::Read, Raises(DeviceError::ReadFault)},
    {EIO, {}, Raises(DeviceError::GeneralFailure)},
};

}  // namespace

HostFailure ClassifyHostError(int error, HostCall call) {
  for (const HostErrorRow& row : kHostErrorRows) {
    if (row.error == error && (!row.call || *row.call == call)) return row.failure;
  }
  return Fails(DosError::GeneralFailure);
}

DosError ReportHostError(DeviceErrorNotification& deviceErrors, int error, HostCall call) {
  const HostFailure failure = ClassifyHostError(error, call);
  if (failure.device) return deviceErrors.Raise(*failure.device);
  return failure.error;
}

}  // namespace kovalix
