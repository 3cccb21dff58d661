#pragma once

#include <string>

namespace kovalix {

// A path as the utility routines take it: the directory text, one backslash, the name field as it
// stands (padding blanks and all), and the NUL they read the path up to. Nothing is trimmed or
// added, so a directory text ending in a backslash gives two in a row.
[[nodiscard]] inline std::string RoutinePath(const std::string& directory, const std::string& nameField) {
  return directory + "\\" + nameField + '\0';
}

}  // namespace kovalix
