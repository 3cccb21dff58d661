#pragma once

// The move pass: each entry the survey found is copied to OUTPUTDIR, recorded in the master
// directory file and deleted from INPUTDIR.

#include "driver/import_run.h"

namespace kovalix {

// Copies, records and deletes every entry the survey found, and keeps what it did with each one in
// the run's outcomes.
void MoveListedFiles(ImportRun& run);

}  // namespace kovalix
