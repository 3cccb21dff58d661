#pragma once

// The lines of FILES.BBS as the load found them, for a rewrite that keeps every line but the moved
// entries' (--keep-lines): where each line stands among the bytes the load read, whether it is an
// entry, and whether it continues the line before it. Also the rule of which lines that rewrite
// keeps, and of the line ends it mends, which the dry run shows too.

#include <cstddef>
#include <cstdint>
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

// What the rewrite adds behind a kept line's own bytes, so that the lines kept are read as they
// were when lines between them are gone.
enum class LineEndMend : std::uint8_t {
  None,
  // Its lone CR would take the LF that now follows it, the first byte of the next line kept: it
  // gets that LF's own (CR LF), and the next line keeps its LF.
  LfAfterLoneCr,
  // The lines kept hold no CR any more, so the next run would read them as a host text file, whose
  // LFs end lines, and split this line, the last: it gets a CR LF end. Behind an LF, after which a
  // CR is text, the CR LF follows a NUL, which a run drops.
  CrLfAtTheEnd,
  NulCrLfAtTheEnd,
};

// The bytes a mend adds.
[[nodiscard]] std::string_view MendedBytes(LineEndMend mend);

// What the rewrite that keeps lines does with one line.
struct LineKeeping {
  bool kept = true;
  LineEndMend mend = LineEndMend::None;
};

// For each line of the listing's bytes, whether the rewrite that keeps lines keeps it (every line
// but each moved entry's own, one whose row the move pass left marked as found, and the
// continuation lines right after it, up to the first line that is none), and how it mends a kept
// line's end that would join it to the next line kept or split it.
[[nodiscard]] std::vector<LineKeeping> KeptLines(std::string_view listing, std::span<const HeldLine> lines,
                                                 const EntryTable& entries);

// The bytes of a held line in the listing's bytes; none for a line beyond them.
[[nodiscard]] std::string_view HeldBytes(std::string_view listing, const HeldLine& line);

}  // namespace kovalix
