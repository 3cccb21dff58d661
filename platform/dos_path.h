#pragma once

// DOS path texts taken apart into the host directory they start from, their directories and their
// name, with the errors DOS gives for a text no path can be.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos_error.h"

namespace kovalix {

// A DOS path text taken apart. The path is looked up from root, a host directory: the mapping
// of its drive (KOVALIX_DRIVE_X), "/" for a path that starts with a separator, "." otherwise.
struct DosPath {
  std::string root;
  std::vector<std::string> directories;
  // The last component without its padding blanks; empty when the path ends with a separator
  // (or "." or ".."), and then the path names the last directory itself.
  std::string name;
};

enum class Wildcards : std::uint8_t { NotFound, AllowedInName };

// Takes a DOS path text apart. The text ends at its first NUL, as DOS reads it. "\" and "/"
// both separate and empty components are skipped; "." is dropped and ".." takes back the
// component before it (never above root when the path has a drive or starts with a separator).
// Errors: InvalidDrive for a drive without a mapping; FileNotFound for a character DOS names
// cannot hold, for a ":" anywhere but after the drive letter, and for "?" or "*" unless
// wildcards are allowed and they stand in the last component.
[[nodiscard]] DosResult<DosPath> ParseDosPath(std::string_view text, Wildcards wildcards);

// The device of the expanded-memory manager (kExpandedMemoryDeviceName), whatever directory the
// path gives and whatever the case.
[[nodiscard]] bool IsExpandedMemoryDevice(const DosPath& path);

// The longest path text the host takes, without the NUL that ends it there.
[[nodiscard]] std::size_t LongestHostPath();

}  // namespace kovalix
