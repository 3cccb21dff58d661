#pragma once

// The listing load: FILES.BBS read into the entry table, with the master directory file opened for
// the records to come.

#include <cstddef>
#include <string>
#include <vector>

#include "driver/import_run.h"
#include "driver/run_state.h"

namespace kovalix {

// The most text the entry table holds: the bytes of every name field and description together.
inline constexpr std::size_t kListingTextBudget = 16 * 1024 * 1024;

// INPUTDIR followed by "\FILES.BBS", exactly.
[[nodiscard]] std::string ListingPath(const RunArguments& arguments);

// How much of each line a dry run's load keeps to show.
inline constexpr std::size_t kListingLineStart = 64;

// One line of the listing as the load read it.
struct ListingLine {
  std::size_t number = 0;     // from 1
  std::string start;          // its first bytes as they stand, before upper-casing
  std::size_t fileBytes = 0;  // the bytes of the file it took, with its line end and NULs
  bool isEntry = false;
};

// Holds INPUTDIR and OUTPUTDIR for the rest of the run (70 when another run holds either, before
// anything is created), then finishes an undo that the journal shows stopped on them. Leaves
// ReadingReport armed.
void HoldTheDirectories(ImportRun& run);

// Opens the listing for reading, keeps which file the listing is and every byte it holds, opens the master directory file for appending (the run's master, created when
// missing), and reads the listing's accepted lines into the run's entry table (with --keep-lines,
// where each line stands in those bytes as well). Both files stay open. Leaves ReadingReport armed. A 1001st accepted line ends the run with 9, listing
// text beyond the budget with 14. Every line read is kept in shownLines too, when given: a dry run
// shows them.
void LoadListing(ImportRun& run, std::vector<ListingLine>* shownLines = nullptr);

}  // namespace kovalix
