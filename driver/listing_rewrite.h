#pragma once

// The rewrite of FILES.BBS at the end of a run: the listing keeps only the entries that were not
// moved.

#include "driver/import_run.h"

namespace kovalix {

// Closes both files and writes FILES.BBS anew with the entries still unplaced (with --keep-lines,
// with every line but the moved entries'). False when another program changed FILES.BBS during the
// run, which is then left as that program left it.
[[nodiscard]] bool RewriteListing(ImportRun& run);

}  // namespace kovalix
