#pragma once

// The path a utility routine reads from its argument: its text up to the first NUL.

#include <string>
#include <string_view>

namespace kovalix {

// The path a utility routine takes from its argument: the characters up to the first NUL, which
// the caller puts at the end (the whole text when there is none).
[[nodiscard]] inline std::string_view PathArgument(const std::string& path) {
  return std::string_view(path).substr(0, path.find('\0'));
}

}  // namespace kovalix
