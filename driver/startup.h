#pragma once

// The start-up of a run: the banner and the usage text, and the run arguments taken from the
// command tail.

#include <string_view>

#include "driver/import_run.h"

namespace kovalix {

enum class StartUpOutcome { ArgumentsTaken, UsageShown };

// Hands memory back, clears the screen, shows the banner and takes the run arguments from the
// command tail into the run, DESCLEN brought into 40 to 46; a blank command line shows the usage text instead.
// Raises RunError 5 when the command line cannot be split and RunError 6 when DESCLEN overflows.
[[nodiscard]] StartUpOutcome StartUp(ImportRun& run, std::string_view commandTail);

}  // namespace kovalix
