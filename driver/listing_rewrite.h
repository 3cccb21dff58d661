#pragma once

// The rewrite of FILES.BBS at the end of a run: the listing keeps only the entries that were not
// moved.

#include <string>

#include "driver/import_run.h"

namespace kovalix {

// Closes both files and writes FILES.BBS anew with the entries still unplaced (with --keep-lines,
// with every line but the moved entries'). False when another program changed FILES.BBS during the
// run, which is then left as that program left it.
[[nodiscard]] bool RewriteListing(ImportRun& run);

// The lines the rewrite writes before those another program appended meanwhile: the entries still
// unplaced, or with --keep-lines every line the load read but the moved entries' and their
// continuation lines, and what follows the Ctrl-Z that ended the text.
[[nodiscard]] std::string NewListingLines(const ImportRun& run);

}  // namespace kovalix
