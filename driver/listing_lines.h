#pragma once

// The lines of FILES.BBS as the load found them, for a rewrite that keeps every line but the moved
// entries' (--keep-lines): where each line stands among the bytes the load read, whether it is an
// entry, and whether it continues the line before it. Also the rule of which lines that rewrite
// keeps, which the dry run shows too.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

#include "driver/run_state.h"

namespace kovalix {

struct HeldLine {
  std::size_t offset = 0;  // where the line begins in the listing's bytes
  std::size_t size = 0;    // its bytes there, its line end and NULs too
  std::size_t row = 0;     // its row in the entry table, from 1, for an entry; 0 for any other line
  bool continues = false;  // see IsContinuationLine
};

// Whether a line as read (NULs dropped) continues the line before it: it begins with a blank, a
// tab or '|'.
[[nodiscard]] bool IsContinuationLine(std::string_view line);

// For each line, whether the rewrite that keeps lines keeps it: every line but each moved entry's
// own (one whose row the move pass left marked as found) and the continuation lines right after it,
// up to the first line that is none.
[[nodiscard]] std::vector<bool> KeptLines(std::span<const HeldLine> lines, const EntryTable& entries);

}  // namespace kovalix
