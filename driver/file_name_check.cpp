// The path check: a device name before a colon first, then the length, then each character.
#include "driver/file_name_check.h"

#include <algorithm>
#include <array>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"

namespace kovalix {
namespace {

constexpr std::array<std::string_view, 9> kDeviceNames = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                          "LPT1", "LPT2", "LPT3", "PIPE"};

bool BeginsWithDeviceName(std::string_view path) {
  return std::ranges::any_of(kDeviceNames, [path](std::string_view device) {
    // The size test keeps the index inside the path and means a bare "COM1" is no device here.
    // "com1:X" matches, while "COM10:" does not, because its fifth character is "0".
    if (path.size() <= device.size() || path[device.size()] != ':') return false;
    return EqualIgnoringCase(path.substr(0, device.size()), device);
  });
}

bool IsForbidden(std::string_view path, std::size_t at, PathUse use) {
  const char c = path[at];
  if (IsInvalidDosNameCharacter(c)) return true;
  // In "C:\A" the colon at index 1 follows a drive letter and passes; in "AB:C" it stands at index
  // 2 and is refused.
  if (c == ':') return !(at == 1 && IsDriveLetter(path[0]));
  if (c == '*' || c == '?') return use == PathUse::Open;
  return false;
}

}  // namespace

std::optional<RunErrorNumber> FileNameFault(std::string_view path, PathUse use) {
  // This must come before the character loop, which would refuse the colon of "COM1:" at index 4
  // and give 64 instead of 68.
  if (BeginsWithDeviceName(path)) return RunErrorNumber::DeviceUnavailable;
  if (path.size() > LongestHostPath()) return RunErrorNumber::BadFileName;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (IsForbidden(path, at, use)) return RunErrorNumber::BadFileName;
  }
  // An empty path also ends here, with no fault.
  return std::nullopt;
}

}  // namespace kovalix
