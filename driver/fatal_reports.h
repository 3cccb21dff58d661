#pragma once

// How a run error is answered on the console: the armed fatal report, or else the standard error
// report, with the exact text of each.

#include <array>
#include <string>
#include <string_view>

#include "driver/run_error.h"
#include "platform/dos/console_services.h"

namespace kovalix {

// Which fatal report answers a run error. Exactly one is in force; arming another replaces it and
// nothing empties the slot again during a run.
enum class ActiveReport { None, ReadingReport, WritingReport };

// Puts the report in force in the run's slot.
void ArmReport(ActiveReport& slot, ActiveReport report);

// The three lines of a fatal report, ReadingReport or WritingReport, each with its CR LF.
[[nodiscard]] std::array<std::string, 3> FatalReportLines(ActiveReport report, RunErrorNumber number);

// The text the standard error report shows for a run error number.
[[nodiscard]] std::string_view RunErrorText(RunErrorNumber number);

// Writes, as one console message: CR LF, the error's text, " in ", the words of the failing step,
// CR LF. The caller ends the run with EndRun afterwards.
void StandardErrorReport(ConsoleServices& console, const RunError& error);

// Answers a run error: with the armed fatal report (its three lines, then the cursor to row 25,
// column 1), or with the standard error report when none is armed. The caller ends the run with
// EndRun afterwards.
void AnswerRunError(ConsoleServices& console, ActiveReport armed, const RunError& error);

}  // namespace kovalix
