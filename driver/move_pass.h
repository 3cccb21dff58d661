#pragma once

#include "driver/import_run.h"

namespace kovalix {

// Copies, records and deletes every entry the survey found, and keeps what it did with each one in
// the run's outcomes.
void MoveListedFiles(ImportRun& run);

}  // namespace kovalix
