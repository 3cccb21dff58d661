#pragma once

#include "driver/import_run.h"

namespace kovalix {

// Closes both files and writes FILES.BBS anew with the entries still unplaced.
void RewriteListing(ImportRun& run);

}  // namespace kovalix
