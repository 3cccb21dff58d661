#include "driver/file_name_check.h"

#include <algorithm>
#include <array>

#include "driver/upper_case.h"

namespace kovalix {
namespace {

constexpr std::array<std::string_view, 9> kDeviceNames = {"KYBD", "SCRN", "CONS", "COM1", "COM2",
                                                          "LPT1", "LPT2", "LPT3", "PIPE"};

// The longest path text the host takes.
constexpr std::size_t kLongestPath = 4095;

constexpr std::string_view kForbiddenCharacters = "\"+,;<=>[]|";

bool BeginsWithDeviceName(std::string_view path) {
  return std::ranges::any_of(kDeviceNames, [path](std::string_view device) {
    if (path.size() <= device.size() || path[device.size()] != ':') return false;
    return std::ranges::equal(path.substr(0, device.size()), device,
                              [](char a, char b) { return UpperCased(a) == b; });
  });
}

bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

bool IsForbidden(std::string_view path, std::size_t at, PathUse use) {
  const auto c = static_cast<unsigned char>(path[at]);
  if (c < 0x20) return true;
  if (kForbiddenCharacters.find(static_cast<char>(c)) != std::string_view::npos) return true;
  if (c == ':') return !(at == 1 && IsDriveLetter(path[0]));
  if (c == '*' || c == '?') return use == PathUse::Open;
  return false;
}

}  // namespace

std::optional<RunErrorNumber> FileNameFault(std::string_view path, PathUse use) {
  if (BeginsWithDeviceName(path)) return RunErrorNumber::DeviceUnavailable;
  if (path.size() > kLongestPath) return RunErrorNumber::BadFileName;
  for (std::size_t at = 0; at < path.size(); ++at) {
    if (IsForbidden(path, at, use)) return RunErrorNumber::BadFileName;
  }
  return std::nullopt;
}

}  // namespace kovalix
