// How the platform names a host entry: by its whole path, or relative to its held directory.
#include "platform/host_entry.h"

#include <unistd.h>

#include <cstdio>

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

std::string HostDirectory::Through(std::string_view name) const {
  static const bool haveProc = ::access("/proc/self/fd", X_OK) == 0;
  if (fd == AT_FDCWD || !haveProc) return JoinHostPath(path, name);
  char prefix[40];
  std::snprintf(prefix, sizeof prefix, "/proc/self/fd/%d", fd);
  return JoinHostPath(prefix, name);
}

}  // namespace kovalix
