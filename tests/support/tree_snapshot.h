#pragma once

// A snapshot of a whole tree, for tests that check that a run changed nothing in it.

#include <filesystem>
#include <string>

namespace kovalix::testing {

// A full listing of a tree, one line per entry in name order: its path below the root, its kind,
// permission bits, size, change time in nanoseconds and, for a file, its bytes. Two snapshots are
// equal only when nothing in the tree was created, removed, written, renamed or touched.
[[nodiscard]] std::string TreeSnapshot(const std::filesystem::path& root);

}  // namespace kovalix::testing
