#pragma once

#include "driver/import_run.h"

namespace kovalix {

// Marks every entry by where its file lies: INPUTDIR, OUTPUTDIR, or neither.
void SurveyPresence(ImportRun& run);

}  // namespace kovalix
