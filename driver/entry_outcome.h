#pragma once

// What the survey and the move pass did with each entry, and why, as plain values: the console
// text is written as the passes go, and a plan, an exit status or a log is made from these
// afterwards.

#include <cstddef>
#include <cstdint>
#include <string>

#include "driver/run_state.h"
#include "fileutil/utility_result.h"

namespace kovalix {

enum class EntryFate : std::uint8_t {
  // Left by the survey, which found it in neither directory or never tested it: not on the
  // console, and its line stays. The move pass never sees it.
  Left,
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

// Why the pass that decided an entry's fate decided it so, where the fate alone does not say.
enum class EntryReason : std::uint8_t {
  None,
  // Left: the survey found it in neither directory.
  InNeitherDirectory,
  // Left: a name field with a separator or a drive colon would lead out of the directory, and is
  // never tested.
  NameLeavesDirectory,
  // CopyFailed: a name field with wildcards names no one file to copy.
  Pattern,
  // CopyFailed, refused by the move pass itself (288) over a file in OUTPUTDIR the run must keep:
  // one it holds open (the master directory file kept there under a listed name), or one that its
  // copy of another source has put there (from a name that differs only in case).
  DestinationHeldOpen,
  DestinationPlacedFromAnotherSource,
  // CopyFailed, left by the move pass before its copy (288) as not at rest: another program has it
  // open for writing, or it changed less than `settleSeconds` ago.
  SourceBusy,
  SourceSettling,
  // CopyFailed, left by the move pass before its copy (261) as one the run could not delete once
  // copied: the run's user may not remove names from INPUTDIR, or INPUTDIR is sticky and neither it
  // nor the file is the run's user's.
  SourceDirectoryNotWritable,
  SourceInStickyDirectory,
  // RunEnded: the delete of the source was refused, as the file is the listing itself or the master
  // directory file (both held open), a hidden or system file (which the delete does not see), or a
  // read-only one.
  SourceIsTheListing,
  SourceIsTheMasterFile,
  SourceHiddenOrSystem,
  SourceReadOnly,
};

struct EntryOutcome {
  std::size_t row = 0;  // the entry's row in the table, from 1
  std::string nameField;
  EntryMark foundIn = EntryMark::InInputDir;  // where the survey found it
  EntryFate fate = EntryFate::Moved;
  EntryReason reason = EntryReason::None;
  UtilityResult copyResult = kUtilitySuccess;  // the number a failed copy shows
  std::uint64_t size = 0;                      // the size its record gives, once copied
  bool recorded = false;                       // its master directory record is in the file
  std::uint32_t settleSeconds = 0;  // how long its source had to have been at rest
  bool withoutLease = false;        // no lease could be had on its source
};

// Whether the entry's line leaves FILES.BBS at the rewrite: its file is in OUTPUTDIR and recorded.
[[nodiscard]] constexpr bool LeavesListing(EntryFate fate) {
  return fate == EntryFate::Moved || fate == EntryFate::CopiedOverExisting || fate == EntryFate::CopiedSourceChanged;
}

// Whether the move pass handled the entry: the survey found it.
[[nodiscard]] constexpr bool HandledByMovePass(EntryFate fate) { return fate != EntryFate::Left; }

}  // namespace kovalix
