// Reads, gives and takes apart a file's access ACL in its extended attribute's own form: a version
// word, then one entry of a tag, a permission and an id per user or group it names.
#include "platform/host/access_acl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace kovalix {
namespace {

constexpr const char* kAccessAcl = kAccessAclName.data();
constexpr const char* kDefaultAcl = "system.posix_acl_default";
constexpr std::size_t kHeaderSize = 4;
constexpr std::size_t kEntrySize = 8;
constexpr std::uint16_t kGroupObject = 0x04;
constexpr std::uint16_t kMask = 0x10;

// The attribute's bytes, read until they fit; empty for none.
template <class Get>
std::expected<std::string, int> ReadAttribute(Get get) {
  for (;;) {
    const ssize_t size = get(nullptr, 0);
    if (size < 0) {
      if (errno == ENODATA || errno == EOPNOTSUPP) return std::string();
      return std::unexpected(errno);
    }
    std::string value(static_cast<std::size_t>(size), '\0');
    const ssize_t read = get(value.data(), value.size());
    if (read >= 0) {
      value.resize(static_cast<std::size_t>(read));
      return value;
    }
    // It grew between the two calls: ask its size again.
    if (errno != ERANGE) return std::unexpected(errno);
  }
}

std::uint16_t Word(const std::string& bytes, std::size_t at) {
  std::uint16_t word = 0;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

}  // namespace

bool HasDefaultAcl(int fd, const std::string& path) {
  const ssize_t size = fd == AT_FDCWD ? ::getxattr(path.c_str(), kDefaultAcl, nullptr, 0)
                                      : ::fgetxattr(fd, kDefaultAcl, nullptr, 0);
  return size > 0 || (size < 0 && errno != ENODATA && errno != EOPNOTSUPP);
}

std::expected<std::string, int> ReadAccessAcl(int fd) {
  return ReadAttribute([fd](char* into, std::size_t size) { return ::fgetxattr(fd, kAccessAcl, into, size); });
}

std::expected<std::string, int> ReadAccessAcl(const std::string& path) {
  return ReadAttribute(
      [&path](char* into, std::size_t size) { return ::getxattr(path.c_str(), kAccessAcl, into, size); });
}

int GiveAccessAcl(int fd, const std::string& acl) {
  if (acl.empty()) {
    if (::fremovexattr(fd, kAccessAcl) == 0 || errno == ENODATA) return 0;
    return errno;
  }
  return ::fsetxattr(fd, kAccessAcl, acl.data(), acl.size(), 0) == 0 ? 0 : errno;
}

mode_t OwningGroupBits(const std::string& acl) {
  mode_t group = 0;
  mode_t mask = 07;
  for (std::size_t at = kHeaderSize; at + kEntrySize <= acl.size(); at += kEntrySize) {
    const std::uint16_t tag = Word(acl, at);
    const mode_t permission = Word(acl, at + 2) & 07;
    if (tag == kGroupObject) group = permission;
    if (tag == kMask) mask = permission;
  }
  return (group & mask) << 3;
}

}  // namespace kovalix
