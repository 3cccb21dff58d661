// How the platform names a host entry: by its whole path, or relative to its held directory.
#include "platform/host_entry.h"

namespace kovalix {

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HostDirectory::Reach(std::string_view name) const {
  if (fd == AT_FDCWD) return JoinHostPath(path, name);
  return name.empty() ? std::string(".") : std::string(name);
}

}  // namespace kovalix
