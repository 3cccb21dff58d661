// Copies a source's user extended attributes to its copy, skipping what cannot be copied.
#include "platform/host/user_attributes.h"

#include <sys/xattr.h>

#include <optional>
#include <string_view>
#include <vector>

#include "platform/host/attributes.h"

namespace kovalix {
namespace {

constexpr std::string_view kUserNamespace = "user.";

// What a sizing call (given no room) says is there, read with a second call into that much room;
// nothing when either fails, as when the bytes grew between the two.
template <class Read>
[[nodiscard]] std::optional<std::vector<char>> ReadSized(Read read) {
  const ssize_t size = read(nullptr, 0);
  if (size < 0) return std::nullopt;
  std::vector<char> bytes(static_cast<std::size_t>(size));
  if (size == 0) return bytes;
  const ssize_t got = read(bytes.data(), bytes.size());
  if (got < 0) return std::nullopt;
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace

void CopyUserAttributes(int source, int copy) {
  const auto names = ReadSized([source](char* list, std::size_t room) { return ::flistxattr(source, list, room); });
  if (!names) return;
  // The list holds NUL-terminated names one after another.
  for (std::size_t at = 0; at < names->size();) {
    const std::string_view name(names->data() + at);
    at += name.size() + 1;
    if (!name.starts_with(kUserNamespace) || name == kDosAttributeName) continue;
    const auto value = ReadSized([&](char* data, std::size_t room) { return ::fgetxattr(source, name.data(), data, room); });
    if (value) (void)::fsetxattr(copy, name.data(), value->data(), value->size(), 0);
  }
}

}  // namespace kovalix
