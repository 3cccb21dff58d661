#pragma once

#include "driver/import_run.h"

namespace kovalix {

// Copies, records and deletes every entry the survey found.
void MoveListedFiles(ImportRun& run);

}  // namespace kovalix
