/*
 * Checks how a failed file statement becomes a run error number. The result depends on three
 * inputs: the kind of statement, the DOS error and, where there is one, the last device error. The
 * first test varies statement and DOS error with no device error given; the second holds the DOS
 * error at FailedOnDeviceError and varies the device error.
 */
#include "driver/run_error_mapping.h"

#include <gtest/gtest.h>

#include "platform/device_error.h"

namespace kovalix {
namespace {

using enum RunErrorNumber;

struct MappingCase {
  FileStatement statement;
  DosError error;
  RunErrorNumber expected;
};

TEST(RunErrorForDosError, GivesEachStatementItsOwnNumbers) {
  // The same DOS error can give different numbers. TooManyOpenFiles becomes FileNotFound when
  // opening for input, PathFileAccessError when opening for append, and TooManyFiles for Create
  // and OpenForWrite. AccessDenied is PathFileAccessError except for Create, where it is
  // TooManyFiles.
  const MappingCase cases[] = {
      {FileStatement::OpenForInput, DosError::FileNotFound, FileNotFound},
      {FileStatement::OpenForInput, DosError::PathNotFound, PathNotFound},
      {FileStatement::OpenForInput, DosError::AccessDenied, PathFileAccessError},
      {FileStatement::OpenForInput, DosError::SharingViolation, PermissionDenied},
      {FileStatement::OpenForInput, DosError::LockViolation, PermissionDenied},
      {FileStatement::OpenForInput, DosError::TooManyOpenFiles, FileNotFound},
      {FileStatement::OpenForInput, DosError::GeneralFailure, FileNotFound},
      {FileStatement::OpenForInput, DosError::InvalidDrive, DeviceUnavailable},
      {FileStatement::OpenForAppend, DosError::AccessDenied, PathFileAccessError},
      {FileStatement::OpenForAppend, DosError::TooManyOpenFiles, PathFileAccessError},
      {FileStatement::OpenForAppend, DosError::PathNotFound, PathNotFound},
      {FileStatement::Create, DosError::AccessDenied, TooManyFiles},
      {FileStatement::Create, DosError::TooManyOpenFiles, TooManyFiles},
      {FileStatement::OpenForWrite, DosError::AccessDenied, PathFileAccessError},
      {FileStatement::OpenForWrite, DosError::TooManyOpenFiles, TooManyFiles},
      {FileStatement::OpenForWrite, DosError::LockViolation, PermissionDenied},
      {FileStatement::Transfer, DosError::AccessDenied, PathFileAccessError},
      {FileStatement::Transfer, DosError::LockViolation, PermissionDenied},
      {FileStatement::Transfer, DosError::GeneralFailure, PathFileAccessError},
      {FileStatement::Delete, DosError::FileNotFound, FileNotFound},
      {FileStatement::Delete, DosError::AccessDenied, PathFileAccessError},
      {FileStatement::Delete, DosError::GeneralFailure, FileNotFound},
  };
  for (const auto& c : cases) {
    // Both enums are printed as numbers, so a failing row can be found by its statement and DOS
    // error.
    SCOPED_TRACE(::testing::Message() << "statement " << int(c.statement) << ", DOS error " << DosErrorNumber(c.error));
    EXPECT_EQ(RunErrorForDosError(c.statement, c.error, std::nullopt), c.expected);
  }
}

TEST(RunErrorForDosError, TurnsTheLastDeviceErrorIntoItsRunError) {
  // WriteFault and SectorNotFound share DeviceIoError, while the other four each have a number of
  // their own.
  const std::pair<DeviceError, RunErrorNumber> cases[] = {
      {DeviceError::WriteProtected, PermissionDenied}, {DeviceError::UnknownUnit, DeviceUnavailable},
      {DeviceError::NotReady, DiskNotReady},           {DeviceError::UnknownMedia, DiskMediaError},
      {DeviceError::WriteFault, DeviceIoError},        {DeviceError::SectorNotFound, DeviceIoError},
  };
  for (const auto& [device, expected] : cases) {
    EXPECT_EQ(RunErrorForDosError(FileStatement::Transfer, DosError::FailedOnDeviceError, device), expected);
  }
  // A device failure with no device error recorded still needs a number, and falls back to
  // DeviceIoError.
  EXPECT_EQ(RunErrorForDosError(FileStatement::OpenForInput, DosError::FailedOnDeviceError, std::nullopt),
            DeviceIoError);
}

}  // namespace
}  // namespace kovalix
