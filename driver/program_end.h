#pragma once

// How a run ends: the normal end after a complete run, and the closing of every file after any run.

#include <optional>

#include "driver/import_run.h"
#include "driver/run_error.h"
#include "driver/text_files.h"
#include "platform/dos/console_services.h"

namespace kovalix {

// After a complete run: takes memory back into the program's storage (RunError 7 when the
// operating system refuses twice) and puts the cursor at row 25, column 1. EndRun follows.
void NormalEnd(ImportRun& run);

// Closes every file the program holds, writing out what is buffered. A run error raised while
// closing is answered with the standard error report once every file is closed, and given back.
[[nodiscard]] std::optional<RunError> EndRun(ConsoleServices& console, TextFileTable& files);

}  // namespace kovalix
