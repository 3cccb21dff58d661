// The target of a host path: a stat, and where it fails, the links of the last component followed
// by hand to the name that a create would make.
#include "platform/host/file_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace kovalix {
namespace {

// As the host follows links, at most this many in a row.
constexpr int kMostLinks = 40;

HostFileIdentity IdentityOf(const struct stat& status) {
  return {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
}

// The directory part of a path ("." for none) and its last component.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

}  // namespace

std::optional<HostFileTarget> TargetOfHostPath(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) == 0) return HostFileTarget{IdentityOf(status), {}, {}};
  std::string reached = path;
  for (int links = 0; links < kMostLinks; ++links) {
    if (::lstat(reached.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
      // A link to a name that is not there: the create makes that name, where the link leads.
      std::array<char, 4096> target{};
      const ssize_t length = ::readlink(reached.c_str(), target.data(), target.size());
      if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return std::nullopt;
      const std::string leads(target.data(), static_cast<std::size_t>(length));
      reached = leads.starts_with('/') ? leads : Split(reached).first + "/" + leads;
      continue;
    }
    const auto [directory, name] = Split(reached);
    if (name.empty() || ::stat(directory.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) return std::nullopt;
    return HostFileTarget{std::nullopt, IdentityOf(status), name};
  }
  return std::nullopt;
}

}  // namespace kovalix
