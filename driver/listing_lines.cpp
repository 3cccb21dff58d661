// Which lines the rewrite that keeps lines keeps, from where the load found each line, and the
// line ends it mends so that the next run reads the lines kept as this run read them.
#include "driver/listing_lines.h"

#include <optional>
#include <utility>

namespace kovalix {
namespace {

constexpr char kCr = '\r';
constexpr char kLf = '\n';
constexpr char kCtrlZ = '\x1a';

// Mends the kept lines' ends where the lines between them held what kept them apart. Only a
// listing of DOS lines (a CR before its Ctrl-Z) needs it: a host text file's lines each end at
// their own LF, whichever of them are kept.
void MendLineEnds(std::string_view listing, std::span<const HeldLine> lines, std::vector<LineKeeping>& keeping) {
  if (!listing.substr(0, listing.find(kCtrlZ)).contains(kCr)) return;
  std::optional<std::size_t> lastKept;
  bool crKept = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!keeping[i].kept) continue;
    const std::string_view bytes = HeldBytes(listing, lines[i]);
    // A line's bytes end in a CR only where a lone CR ends it: one behind an LF kept as text
    // goes on with the line.
    if (lastKept && HeldBytes(listing, lines[*lastKept]).ends_with(kCr) && bytes.starts_with(kLf)) {
      keeping[*lastKept].mend = LineEndMend::LfAfterLoneCr;
    }
    crKept = crKept || bytes.contains(kCr);
    lastKept = i;
  }
  if (!lastKept || crKept) return;
  // Without a CR every kept line but the last has gone, and that one ends with no line end.
  const std::string_view last = HeldBytes(listing, lines[*lastKept]);
  if (last.contains(kLf)) {
    keeping[*lastKept].mend = last.ends_with(kLf) ? LineEndMend::NulCrLfAtTheEnd : LineEndMend::CrLfAtTheEnd;
  }
}

}  // namespace

bool IsContinuationLine(std::string_view line) {
  return !line.empty() && (line.front() == ' ' || line.front() == '\t' || line.front() == '|');
}

std::string_view MendedBytes(LineEndMend mend) {
  using namespace std::string_view_literals;
  switch (mend) {
    case LineEndMend::None: return ""sv;
    case LineEndMend::LfAfterLoneCr: return "\n"sv;
    case LineEndMend::CrLfAtTheEnd: return "\r\n"sv;
    case LineEndMend::NulCrLfAtTheEnd: return "\0\r\n"sv;
  }
  std::unreachable();
}

std::string_view HeldBytes(std::string_view listing, const HeldLine& line) {
  // The lines are read from the file after its bytes are, so another program may have added some
  // in between: those are carried over as appended, with what it adds later.
  if (line.offset >= listing.size()) return {};
  return listing.substr(line.offset, line.size);
}

std::vector<LineKeeping> KeptLines(std::string_view listing, std::span<const HeldLine> lines,
                                   const EntryTable& entries) {
  std::vector<LineKeeping> keeping;
  keeping.reserve(lines.size());
  bool afterMovedEntry = false;
  for (const HeldLine& line : lines) {
    const bool moved = line.row != 0 && LineLeaves(entries.rows[line.row - 1].mark);
    afterMovedEntry = moved || (afterMovedEntry && line.continues);
    keeping.push_back(LineKeeping{!afterMovedEntry});
  }
  MendLineEnds(listing, lines, keeping);
  return keeping;
}

}  // namespace kovalix
