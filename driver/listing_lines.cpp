// Which lines the rewrite that keeps lines keeps, from where the load found each line.
#include "driver/listing_lines.h"

namespace kovalix {

bool IsContinuationLine(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '|');
}

std::vector<bool> KeptLines(std::span<const HeldLine> lines, const EntryTable& entries) {
  std::vector<bool> kept;
  kept.reserve(lines.size());
  bool afterMovedEntry = false;
  for (const HeldLine& line : lines) {
    const bool moved = line.row != 0 && entries.rows[line.row - 1].mark != EntryMark::Unplaced;
    afterMovedEntry = moved || (afterMovedEntry && line.continues);
    kept.push_back(!afterMovedEntry);
  }
  return kept;
}

}  // namespace kovalix
