#pragma once

// The errors of the DOS services and the device errors, by their DOS numbers, and the result types
// that carry them.

#include <cstdint>
#include <expected>

namespace kovalix {

// Error numbers as the DOS services report them.
enum class DosError : std::uint16_t {
  None = 0,
  InvalidFunction = 1,
  FileNotFound = 2,
  PathNotFound = 3,
  TooManyOpenFiles = 4,
  AccessDenied = 5,
  InvalidHandle = 6,
  InsufficientMemory = 8,
  InvalidBlock = 9,
  InvalidDrive = 15,
  NoMoreFiles = 18,
  GeneralFailure = 31,
  SharingViolation = 32,
  LockViolation = 33,
  FileExists = 80,
  // The call met a device error and the device-error handler answered "fail" (or none was in
  // force); the device-error notification tells which.
  FailedOnDeviceError = 83,
};

// Device error numbers, as the device-error notification passes them in its low 8 bits.
enum class DeviceError : std::uint8_t {
  WriteProtected = 0,
  UnknownUnit = 1,
  NotReady = 2,
  UnknownCommand = 3,
  DataError = 4,
  BadRequest = 5,
  SeekError = 6,
  UnknownMedia = 7,
  SectorNotFound = 8,
  OutOfPaper = 9,
  WriteFault = 10,
  ReadFault = 11,
  GeneralFailure = 12,
};

template <class T>
using DosResult = std::expected<T, DosError>;
using DosStatus = std::expected<void, DosError>;

[[nodiscard]] constexpr std::uint16_t DosErrorNumber(DosError error) {
  return static_cast<std::uint16_t>(error);
}

}  // namespace kovalix
