#pragma once

// The run errors of the driver, by the numbers the user sees, and the error that carries one to the
// run's report.

#include <cstdint>
#include <string_view>

namespace kovalix {

// Error numbers of the driver's run errors.
enum class RunErrorNumber : std::uint8_t {
  IllegalFunctionCall = 5,
  Overflow = 6,
  OutOfMemory = 7,
  SubscriptOutOfRange = 9,
  OutOfStringSpace = 14,
  FileNotFound = 53,
  FileAlreadyOpen = 55,
  DeviceIoError = 57,
  DiskFull = 61,
  BadFileName = 64,
  TooManyFiles = 67,
  DeviceUnavailable = 68,
  PermissionDenied = 70,
  DiskNotReady = 71,
  DiskMediaError = 72,
  PathFileAccessError = 75,
  PathNotFound = 76,
};

// A failed driver operation. It never returns to the failing step: the run answers it with the
// fatal report armed at that moment, or with the standard error report. step names the failing
// step in plain words for the standard error report ("command line").
struct RunError {
  RunErrorNumber number;
  std::string_view step;
};

// The storage for texts is exhausted: a run error like any other, so the run still ends through
// its report.
inline constexpr RunError kTextStorageExhausted{RunErrorNumber::OutOfStringSpace, "text storage"};

}  // namespace kovalix
