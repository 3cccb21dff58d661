// How the platform names a host entry: by its whole path, or relative to its held directory.
#include "platform/host/entry.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>

namespace kovalix {

// Builds the text by which a host call reaches an entry: the bare name beside a held descriptor, a
// path through /proc, or the joined path where neither serves. A separator goes in only after a
// directory that is not empty and lacks one, so "/" and "A" give "/A".
std::string JoinHostPath(std::string_view directory, std::string_view name) {
  const bool separator = !directory.empty() && directory.back() != '/';
  std::string path;
  path.reserve(directory.size() + separator + name.size());
  path.append(directory);
  if (separator) path += '/';
  path += name;
  return path;
}

// Joining an empty name to "/a" would give "/a/", so the directory's own text is taken.
std::string HostEntry::Path() const { return name.empty() ? directory.path.Text() : JoinHostPath(directory.path, name); }

std::string HostDirectory::Reach(std::string_view name) const {
  if (fd == AT_FDCWD) return JoinHostPath(path, name);
  return name.empty() ? std::string(".") : std::string(name);
}

std::string HostDirectory::Through(std::string_view name) const {
  // Looked up once, at the first call, and kept for the rest of the process.
  static const bool haveProc = ::access("/proc/self/fd", X_OK) == 0;
  if (fd == AT_FDCWD || !haveProc) return JoinHostPath(path, name);
  constexpr std::string_view kDescriptors = "/proc/self/fd/";
  // With a 32-bit int digits10 is 9, so 2 more make room for a tenth digit and a sign; end bounds
  // the text, which has no terminator.
  std::array<char, kDescriptors.size() + std::numeric_limits<int>::digits10 + 2> prefix{};
  char* const end = std::to_chars(std::ranges::copy(kDescriptors, prefix.data()).out, prefix.data() + prefix.size(), fd).ptr;
  std::string through;
  through.reserve(static_cast<std::size_t>(end - prefix.data()) + 1 + name.size());
  through.append(prefix.data(), end).append(1, '/').append(name);
  return through;
}

}  // namespace kovalix
