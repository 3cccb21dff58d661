#pragma once

// What a run holds of its command line and its listing: the five run arguments and the table of
// accepted listing lines, each marked with where its file lies.

#include <cstdint>
#include <string>
#include <vector>

namespace kovalix {

// The five arguments of the command line, upper case, set once by the start-up.
struct RunArguments {
  std::string INPUTDIR;
  std::string OUTPUTDIR;
  std::string READMASTER;
  std::string DESCLEN;
  std::string FILEAREA;
};

// Where the survey found an entry's file. An entry that a stopped run had moved, and that this run
// finished (--journal), is MovedByStoppedRun: its line leaves the listing. One whose file another
// program changed since is LeftByStoppedRun: its line stays, and this run does not move it.
enum class EntryMark : std::uint8_t {
  Unplaced = 0,
  InInputDir = 1,
  InOutputDir = 2,
  MovedByStoppedRun = 3,
  LeftByStoppedRun = 4,
};

// Whether the entry's line leaves FILES.BBS at the rewrite: its file is in OUTPUTDIR and recorded.
[[nodiscard]] constexpr bool LineLeaves(EntryMark mark) {
  return mark != EntryMark::Unplaced && mark != EntryMark::LeftByStoppedRun;
}

// One accepted listing line: the first 12 bytes (padding blanks kept) and the bytes from the
// 14th on, both upper-cased.
struct ListingEntry {
  std::string nameField;
  std::string description;
  EntryMark mark = EntryMark::Unplaced;
};

inline constexpr std::size_t kEntryTableRows = 1000;

// The accepted listing lines in listing order; row i of the listing is rows[i - 1], and the entry
// count is rows.size(), never above kEntryTableRows.
struct EntryTable {
  std::vector<ListingEntry> rows;
};

}  // namespace kovalix
