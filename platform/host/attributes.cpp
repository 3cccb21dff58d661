// Reading DOS attributes off a host entry: its status, then its user.DOSATTRIB text.
#include "platform/host/attributes.h"

#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>

#include "platform/dos/dos_types.h"

// getxattrat(2), Linux 6.13 on, reads an attribute of a directory's entry through the directory's
// descriptor. The C library may not know it yet; where the architecture has the common system
// call table, its number is that table's.
#if !defined(SYS_getxattrat) && (defined(__x86_64__) || defined(__aarch64__) || defined(__riscv) || defined(__loongarch__))
#define SYS_getxattrat 464
#endif

namespace kovalix {
namespace {

[[nodiscard]] std::uint8_t BitsOfValue(const std::array<char, 256>& value, ssize_t size) {
  if (size <= 0) return 0;
  return HiddenAndSystemBits(std::string_view(value.data(), static_cast<std::size_t>(size)));
}

// The hidden and system bits of the host entry at path, read from its user.DOSATTRIB.
[[nodiscard]] std::uint8_t ReadHiddenAndSystem(const std::string& path) {
  // Samba's binary record is longer than the text; only the text in front of it is read.
  std::array<char, 256> value{};
  return BitsOfValue(value, ::getxattr(path.c_str(), kDosAttributeName, value.data(), value.size()));
}

}  // namespace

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

std::uint8_t ReadHiddenAndSystemAt(const HostDirectory& directory, std::string_view name) {
#ifdef SYS_getxattrat
  // A kernel without the call says so once; a sandbox that refuses it, or any other failure but
  // a missing attribute, leaves the answer to the path.
  static bool haveCall = true;
  if (haveCall) {
    struct {
      std::uint64_t value;
      std::uint32_t size;
      std::uint32_t flags;
    } arguments{};
    std::array<char, 256> value{};
    arguments.value = reinterpret_cast<std::uintptr_t>(value.data());
    arguments.size = static_cast<std::uint32_t>(value.size());
    const auto size = static_cast<ssize_t>(
        ::syscall(SYS_getxattrat, directory.fd, directory.Reach(name).c_str(), 0, kDosAttributeName, &arguments,
                  sizeof arguments));
    if (size >= 0 || errno == ENODATA) return BitsOfValue(value, size);
    if (errno == ENOSYS) haveCall = false;
  }
#endif
  return ReadHiddenAndSystem(directory.Through(name));
}

}  // namespace kovalix
