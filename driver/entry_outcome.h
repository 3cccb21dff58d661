#pragma once

// What the move pass did with each entry that the survey found, as plain values: the console text
// is written as the pass goes, and a plan, an exit status or a log is made from these afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/run_state.h"
#include "fileutil/utility_result.h"

namespace kovalix {

enum class EntryFate : std::uint8_t {
  // Copied, recorded and its source deleted: ", Errased.".
  Moved,
  // Found in OUTPUTDIR too: copied over that file and recorded, its source kept:
  // ", File Already Existed, Not Errased.".
  CopiedOverExisting,
  // Copied and recorded, but the source was changed or replaced after the copy and is kept:
  // ", File Changed, Not Errased.".
  CopiedSourceChanged,
  // Gone from INPUTDIR by the time of its copy: "Major Error, Could Not Find ...".
  NotFound,
  // The copy failed with `copyResult`: "Could Not Copy ...".
  CopyFailed,
  // A fatal report ended the run on this entry, after its copy was put in place; `recorded` says
  // whether its master directory record was written whole first. Its source is kept.
  RunEnded,
};

// A file in OUTPUTDIR that the run must keep, and over which the move pass refuses a copy itself
// (288): one the run holds open (the master directory file kept there under a listed name), or one
// that this run's copy of another source has put there (from a name that differs only in case).
enum class KeptDestination : std::uint8_t { None, HeldOpen, PlacedFromAnotherSource };

struct EntryOutcome {
  std::size_t row = 0;  // the entry's row in the table, from 1
  std::string nameField;
  EntryMark foundIn = EntryMark::InInputDir;  // where the survey found it
  EntryFate fate = EntryFate::Moved;
  UtilityResult copyResult = kUtilitySuccess;  // the number a failed copy shows
  KeptDestination keptDestination = KeptDestination::None;  // why the move pass refused the copy, if it did
  std::uint64_t size = 0;                      // the size its record gives, once copied
  bool recorded = false;                       // its master directory record is in the file
};

// Whether the entry's line leaves FILES.BBS at the rewrite: its file is in OUTPUTDIR and recorded.
[[nodiscard]] constexpr bool LeavesListing(EntryFate fate) {
  return fate == EntryFate::Moved || fate == EntryFate::CopiedOverExisting || fate == EntryFate::CopiedSourceChanged;
}

}  // namespace kovalix
