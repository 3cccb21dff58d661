#pragma once

// The passes of an import run after its start-up, in the order a run takes them: written once,
// for the run and the dry run alike.

#include <vector>

#include "driver/import_run.h"
#include "driver/listing_load.h"

namespace kovalix {

// The directories held and what the journal shows of stopped runs on them finished, then the
// load, the survey, the move pass and the rewrite, one after another; a run that resumes a
// stopped one (run.resumes) holds nothing of its own and finishes that one's steps before its
// survey. The run's pass is set to each as it begins, so that a caller
// that catches the run error ending one knows which it ended. The load keeps every line it reads
// in shownLines too, when given. A log that is a file the loaded listing names ends the passes
// there, refused (run.logRefused). True when the rewrite wrote FILES.BBS.
bool TakeThePasses(ImportRun& run, std::vector<ListingLine>* shownLines = nullptr);

}  // namespace kovalix
