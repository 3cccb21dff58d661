#pragma once

// Records taken out of a master directory file's bytes, as an undo takes them: each only where it
// still stands at its offset, the bytes after it moved down, and what it wrote over given back
// where it ended the file; and that change as one of the file's tail, which a stopped undo's
// journal holds so that the next can finish it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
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

// A change of a file's bytes from an offset to its end, made in place: the bytes that stood there
// and the shorter bytes that take their place. Written over the old ones, then the file cut.
struct TailChange {
  std::uint64_t offset = 0;
  std::string before;
  std::string after;
  friend bool operator==(const TailChange&, const TailChange&) = default;
};

// The change that turns bytes into changed, from the first byte where they differ; empty (both
// tails empty) when they are the same.
[[nodiscard]] TailChange ChangeBetween(std::string_view bytes, std::string_view changed);

// The bytes a file should hold once the change is made, given what it holds now, where the change
// may have been stopped part way: where each of its bytes from the offset on is the byte that stood
// there or the one that takes its place, the change is made, and whatever was appended after the
// old end follows the new one; where the file already holds the new bytes there (whatever was
// appended after them), it stays. None when it holds neither: the file was changed otherwise.
[[nodiscard]] std::optional<std::string> FinishedChange(std::string_view now, const TailChange& change);

}  // namespace kovalix
