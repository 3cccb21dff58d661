#pragma once

#include <cstddef>
#include <string>

#include "driver/import_run.h"
#include "driver/run_state.h"

namespace kovalix {

// The most text the entry table holds: the bytes of every name field and description together.
inline constexpr std::size_t kListingTextBudget = 16 * 1024 * 1024;

// INPUTDIR followed by "\FILES.BBS", exactly.
[[nodiscard]] std::string ListingPath(const RunArguments& arguments);

// Opens the listing for reading and the master directory file for appending (the run's master),
// and reads the listing's accepted lines into the run's entry table. Both files stay open.
// Leaves ReadingReport armed. A 1001st accepted line ends the run with 9, listing text beyond
// the budget with 14.
void LoadListing(ImportRun& run);

}  // namespace kovalix
