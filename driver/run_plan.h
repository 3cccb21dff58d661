#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "driver/import_run.h"
#include "driver/listing_load.h"
#include "driver/run_error.h"
#include "fileutil/utility_result.h"

namespace kovalix {

// What a run would do with one listing line.
enum class PlannedAction {
  Drop,                 // no entry: the rewrite drops the line
  Move,                 // copied, recorded, the source deleted; the line leaves the listing
  CopyOver,             // copied over the file in OUTPUTDIR, recorded, the source kept; the line leaves
  SkipOnlyInOutputDir,  // found in OUTPUTDIR only: "Major Error", the line stays
  SkipMovedBefore,      // an earlier line moves the same file away: "Major Error", the line stays
  LeaveInNeither,       // in neither directory: not mentioned, the line stays
  RefuseName,           // the name field cannot be a file of INPUTDIR; the line stays
  FailCopy,             // the copy fails: "Could Not Copy", the line stays
  NotReached,           // the run has ended before this line
};

// Why a name field cannot be a file of INPUTDIR.
enum class NameRefusal {
  Separator,  // a separator or a drive colon would lead the path out of the directory
  Pattern,    // wildcards: the survey finds a match, but the copy opens no pattern
};

// Why a copy fails, as far as can be known without copying.
enum class CopyRefusal {
  HeldOpenDestination,  // the destination is a file the run holds open (the master directory file)
  PlacedBefore,         // the destination is the file an earlier line's copy puts in OUTPUTDIR
  Directory,            // the name is a directory, which cannot be opened as a source
  NoRegularSource,      // the name is a link, device, pipe or socket, which is no file to copy
  OwnSource,            // the destination is the source itself
  NoOutputDir,          // OUTPUTDIR is no directory
  NoRegularDestination, // OUTPUTDIR holds something under the name that no copy replaces
};

// Why the delete after a move ends the run.
enum class DeleteRefusal {
  Listing,         // the source is FILES.BBS itself, which the run holds open (55)
  MasterFile,      // the source is the master directory file, which the run holds open (55)
  HiddenOrSystem,  // the delete sees ordinary files only (53)
  ReadOnly,        // a read-only file is refused (75)
};

struct PlannedLine {
  ListingLine line;
  const ListingEntry* entry = nullptr;  // the line's row, for an entry
  PlannedAction action = PlannedAction::Drop;
  std::uint64_t size = 0;  // the bytes a move or a copy over copies
  bool recordBreaksLine = false;
  NameRefusal nameRefusal = NameRefusal::Separator;
  CopyRefusal copyRefusal = CopyRefusal::Directory;
  std::optional<DeleteRefusal> endsRun;  // the move's delete ends the run
};

// The whole run, line by line, before anything happens.
struct RunPlan {
  std::vector<PlannedLine> lines;
  std::optional<std::size_t> endingLine;  // the place in lines of the line that ends the run
  bool listingReadOnly = false;           // the rewrite, if the run gets there, ends it with 75
  std::uint64_t listingBytes = 0;         // the size of FILES.BBS now
  bool masterPresent = false;

  [[nodiscard]] bool RewritesListing() const { return !endingLine && !listingReadOnly; }
};

// The result number that the copy shows: for a refused copy, and for a pattern, which the copy
// cannot open (not found).
[[nodiscard]] UtilityResult CopyRefusalResult(CopyRefusal refusal);
inline constexpr UtilityResult kPatternCopyResult = PlatformFailure(DosError::FileNotFound);

// The run error with which the refused delete ends the run.
[[nodiscard]] RunErrorNumber DeleteRefusalError(DeleteRefusal refusal);

// Works out, after the load and the survey of a dry run, what the move pass and the rewrite would
// do with each line, asking the platform only what it can answer without changing anything: the
// facts query of the move pass, the identity of paths, the files the run holds open. A failure
// the platform can only show by trying (a full disk, a lock) is not foreseen.
[[nodiscard]] RunPlan PlanRun(ImportRun& run, ListingReading reading);

}  // namespace kovalix
