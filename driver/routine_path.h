#pragma once

// The path texts a run builds: a listed file's path in a directory, and a path as the utility
// routines take it.

#include <string>
#include <string_view>

namespace kovalix {

// The path of a listed file in a directory: the directory text, one backslash, the name field as
// it stands (padding blanks and all). Nothing is trimmed or added, so a directory text ending in
// a backslash gives two in a row.
[[nodiscard]] inline std::string EntryPath(const std::string& directory, const std::string& nameField) {
  return directory + "\\" + nameField;
}

// A path as a utility routine takes it: with the NUL that the routine reads the path up to.
[[nodiscard]] inline std::string RoutineArgument(std::string_view path) { return std::string(path) + '\0'; }

}  // namespace kovalix
