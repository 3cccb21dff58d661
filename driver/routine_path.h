#pragma once

// The path texts a run builds: a listed file's path in a directory, and a path as the utility
// routines take it.

#include <string>
#include <string_view>
#include <utility>

namespace kovalix {

// The path of a listed file in a directory: the directory text, one backslash, the name field as
// it stands (padding blanks and all). Nothing is trimmed or added, so a directory text ending in
// a backslash gives two in a row.
// It has room for the NUL of a routine argument made of it.
[[nodiscard]] inline std::string EntryPath(std::string_view directory, std::string_view nameField) {
  std::string path;
  path.reserve(directory.size() + 1 + nameField.size() + 1);
  path.append(directory).append(1, '\\').append(nameField);
  return path;
}

// A path as a utility routine takes it: with the NUL that the routine reads the path up to.
[[nodiscard]] inline std::string RoutineArgument(std::string_view path) {
  std::string argument;
  argument.reserve(path.size() + 1);
  argument.append(path).append(1, '\0');
  return argument;
}
[[nodiscard]] inline std::string RoutineArgument(std::string&& path) {
  path += '\0';
  return std::move(path);
}

}  // namespace kovalix
