// Reading DOS attributes off a host entry: its status, then its user.DOSATTRIB text.
#include "platform/host_attributes.h"

#include <sys/xattr.h>

#include <array>
#include <charconv>

#include "platform/dos_types.h"

namespace kovalix {

bool IsReadOnly(const struct stat& status) { return (status.st_mode & S_IWUSR) == 0; }

std::uint8_t HiddenAndSystemBits(std::string_view value) {
  value = value.substr(0, value.find('\0'));
  if (value.size() < 3 || value[0] != '0' || (value[1] != 'x' && value[1] != 'X')) return 0;
  unsigned attributes = 0;
  const auto [end, error] = std::from_chars(value.data() + 2, value.data() + value.size(), attributes, 16);
  if (error != std::errc() || end != value.data() + value.size()) return 0;
  return static_cast<std::uint8_t>(attributes & (kAttributeHidden | kAttributeSystem));
}

std::uint8_t StatusAttributes(const struct stat& status) {
  std::uint8_t attributes = 0;
  if (S_ISDIR(status.st_mode)) attributes |= kAttributeDirectory;
  if (S_ISREG(status.st_mode)) attributes |= kAttributeArchive;
  if (IsReadOnly(status)) attributes |= kAttributeReadOnly;
  return attributes;
}

std::uint8_t ReadHiddenAndSystem(const std::string& path) {
  // Samba's binary record is longer than the text; only the text in front of it is read.
  std::array<char, 256> value{};
  const ssize_t size = ::getxattr(path.c_str(), "user.DOSATTRIB", value.data(), value.size());
  if (size <= 0) return 0;
  return HiddenAndSystemBits(std::string_view(value.data(), static_cast<std::size_t>(size)));
}

std::uint8_t DosAttributesOf(const std::string& path, const struct stat& status) {
  return StatusAttributes(status) | ReadHiddenAndSystem(path);
}

}  // namespace kovalix
