/*
 * Checks how a host errno becomes a DOS error and, for some, a device error as well.
 * Classification is tested on its own against a table; reporting is then tested with a handler
 * installed, which must hear of device errors and of nothing else.
 */
#include "platform/host_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "platform/device_error.h"

namespace kovalix {
namespace {

// The device is empty where the failure is an ordinary DOS error that no handler is asked about.
struct ErrnoCase {
  int error;
  HostCall call;
  DosError dos;
  std::optional<DeviceError> device;
};

// The call matters as well as the number: EIO is a write fault on Write, a read fault on Read and
// a general failure on Open or Other.
const ErrnoCase kErrnoCases[] = {
    {ENOENT, HostCall::Open, DosError::FileNotFound, {}},
    {ENOTDIR, HostCall::Open, DosError::PathNotFound, {}},
    {ELOOP, HostCall::Other, DosError::PathNotFound, {}},
    {ENAMETOOLONG, HostCall::Create, DosError::PathNotFound, {}},
    {EACCES, HostCall::Open, DosError::AccessDenied, {}},
    {EPERM, HostCall::Other, DosError::AccessDenied, {}},
    {EISDIR, HostCall::Open, DosError::AccessDenied, {}},
    {EMFILE, HostCall::Open, DosError::TooManyOpenFiles, {}},
    {ENFILE, HostCall::Create, DosError::TooManyOpenFiles, {}},
    {ENOSPC, HostCall::Create, DosError::AccessDenied, {}},
    {EDQUOT, HostCall::Create, DosError::AccessDenied, {}},
    {EBUSY, HostCall::Other, DosError::SharingViolation, {}},
    {ETXTBSY, HostCall::Open, DosError::SharingViolation, {}},
    {EROFS, HostCall::Create, DosError::FailedOnDeviceError, DeviceError::WriteProtected},
    {EIO, HostCall::Write, DosError::FailedOnDeviceError, DeviceError::WriteFault},
    {EIO, HostCall::Read, DosError::FailedOnDeviceError, DeviceError::ReadFault},
    {EIO, HostCall::Open, DosError::FailedOnDeviceError, DeviceError::GeneralFailure},
    {EIO, HostCall::Other, DosError::FailedOnDeviceError, DeviceError::GeneralFailure},
    {EXDEV, HostCall::Other, DosError::GeneralFailure, {}},
    {EINVAL, HostCall::Other, DosError::GeneralFailure, {}},
};

TEST(HostErrors, MapsErrnoByTheOneTable) {
  for (const ErrnoCase& c : kErrnoCases) {
    SCOPED_TRACE(c.error);
    EXPECT_EQ(ClassifyHostError(c.error, c.call), (HostFailure{c.dos, c.device}));
  }
}

// Holds what the handler was last given; 0xFFFF marks that it has not been called.
std::uint16_t handlerSaw = 0xFFFF;

std::uint8_t RecordingHandler(std::uint16_t info) {
  handlerSaw = info;
  return kDeviceErrorAnswerFail;
}

TEST(HostErrors, HandsDeviceErrorsToTheHandlerInForce) {
  DeviceErrorNotification deviceErrors;
  deviceErrors.SetHandler(RecordingHandler);
  EXPECT_EQ(ReportHostError(deviceErrors, EIO, HostCall::Write), DosError::FailedOnDeviceError);
  // The handler receives the write fault as 10, and its answer to fail lets the DOS error through
  // to the caller.
  EXPECT_EQ(handlerSaw, 10);
  EXPECT_EQ(deviceErrors.LastError(), DeviceError::WriteFault);

  // The mark is set again so that an unchanged value proves the handler was not called for EACCES.
  handlerSaw = 0xFFFF;
  EXPECT_EQ(ReportHostError(deviceErrors, EACCES, HostCall::Open), DosError::AccessDenied);
  EXPECT_EQ(handlerSaw, 0xFFFF);
}

}  // namespace
}  // namespace kovalix
