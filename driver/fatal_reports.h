#pragma once

#include <string_view>

#include "driver/run_error.h"

namespace kovalix {

// Which fatal report answers a run error. Exactly one is in force; arming another replaces it and
// nothing empties the slot again during a run.
enum class ActiveReport { None, ReadingReport, WritingReport };

// Empties the slot, as at the start of a run.
void ResetReports();
void ArmReport(ActiveReport report);

// The text the standard error report shows for a run error number.
[[nodiscard]] std::string_view RunErrorText(RunErrorNumber number);

// Writes, as one console message: CR LF, the error's text, " in ", the words of the failing step,
// CR LF. The caller ends the run with EndRun afterwards.
void StandardErrorReport(const RunError& error);

// Answers a run error: with the armed fatal report (its three lines, then the cursor to row 25,
// column 1), or with the standard error report when none is armed. The caller ends the run with
// EndRun afterwards.
void AnswerRunError(const RunError& error);

}  // namespace kovalix
