#pragma once

// Records taken out of a master directory file's bytes, as an undo takes them: each only where it
// still stands at its offset, the bytes after it moved down, and what it wrote over given back
// where it ended the file.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace kovalix {

struct RecordToRemove {
  std::uint64_t offset = 0;
  std::string bytes;
  std::string overwritten;  // what the record's append wrote over: a Ctrl-Z that ended the text
};

// Takes the records out of bytes, the last first, so that the offsets of the others still hold.
// Gives for each record whether it stood at its offset and was taken out.
[[nodiscard]] std::vector<bool> RemoveRecords(std::string& bytes, std::span<const RecordToRemove> records);

}  // namespace kovalix
