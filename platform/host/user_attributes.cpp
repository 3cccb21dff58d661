// Copies a source's user extended attributes to its copy, skipping what cannot be copied.
#include "platform/host/user_attributes.h"

#include <sys/xattr.h>

#include <algorithm>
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

// The user names of the attributes that list gives (into room, as the host lists them: each name
// NUL-terminated, one after another).
template <class List>
std::vector<std::string> UserNames(List list) {
  std::vector<std::string> user;
  const auto names = ReadSized(list);
  if (!names) return user;
  for (std::size_t at = 0; at < names->size();) {
    const std::string_view name(names->data() + at);
    at += name.size() + 1;
    if (name.starts_with(kUserNamespace)) user.emplace_back(name);
  }
  return user;
}

// The host's listing of the attributes of the file at the path, a link there not followed.
auto ListingOf(const std::string& path) {
  return [&path](char* list, std::size_t room) { return ::llistxattr(path.c_str(), list, room); };
}

// The names the file at the path lists, user ones alone.
std::vector<std::string> UserNamesOf(const std::string& path) { return UserNames(ListingOf(path)); }

// Each user attribute that list names, with the value get reads for it.
template <class List, class Get>
std::vector<std::pair<std::string, std::string>> UserAttributes(List list, Get get) {
  std::vector<std::pair<std::string, std::string>> attributes;
  for (const std::string& name : UserNames(list)) {
    const auto value = ReadSized([&](char* data, std::size_t room) { return get(name.c_str(), data, room); });
    if (value) attributes.emplace_back(name, std::string(value->begin(), value->end()));
  }
  return attributes;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> UserAttributesOf(const std::string& path) {
  return UserAttributes(ListingOf(path), [&](const char* name, char* data, std::size_t room) {
    return ::lgetxattr(path.c_str(), name, data, room);
  });
}

std::vector<std::pair<std::string, std::string>> UserAttributesOfOpen(int fd) {
  return UserAttributes([fd](char* list, std::size_t room) { return ::flistxattr(fd, list, room); },
                        [fd](const char* name, char* data, std::size_t room) { return ::fgetxattr(fd, name, data, room); });
}

void SetUserAttributes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const std::string& name : UserNamesOf(path)) {
    const bool kept = std::ranges::any_of(attributes, [&](const auto& attribute) { return attribute.first == name; });
    if (!kept) (void)::lremovexattr(path.c_str(), name.c_str());
  }
  for (const auto& [name, value] : attributes) {
    (void)::lsetxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0);
  }
}

void SetUserAttributesOfOpen(int fd, const std::vector<std::pair<std::string, std::string>>& attributes) {
  for (const std::string& name : UserNames([fd](char* list, std::size_t room) { return ::flistxattr(fd, list, room); })) {
    const bool kept = std::ranges::any_of(attributes, [&](const auto& attribute) { return attribute.first == name; });
    if (!kept) (void)::fremovexattr(fd, name.c_str());
  }
  for (const auto& [name, value] : attributes) (void)::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0);
}

std::optional<std::vector<char>> AttributeNamesOf(int fd) {
  return ReadSized([fd](char* list, std::size_t room) { return ::flistxattr(fd, list, room); });
}

bool NamesHold(const std::vector<char>& names, std::string_view name) {
  // The list holds NUL-terminated names one after another.
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view listed(names.data() + at);
    if (listed == name) return true;
    at += listed.size() + 1;
  }
  return false;
}

void CopyUserAttributes(int source, const std::vector<char>& names, int copy) {
  for (std::size_t at = 0; at < names.size();) {
    const std::string_view name(names.data() + at);
    at += name.size() + 1;
    if (!name.starts_with(kUserNamespace) || name == kDosAttributeName) continue;
    const auto value = ReadSized([&](char* data, std::size_t room) { return ::fgetxattr(source, name.data(), data, room); });
    if (value) (void)::fsetxattr(copy, name.data(), value->data(), value->size(), 0);
  }
}

}  // namespace kovalix
