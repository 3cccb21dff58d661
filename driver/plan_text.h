#pragma once

#include <string>

#include "driver/fatal_reports.h"
#include "driver/run_error.h"
#include "driver/run_plan.h"
#include "driver/run_state.h"

namespace kovalix {

// The texts of a dry run's plan: plain text with LF line ends, without bells or screen control;
// bytes of a listing that are not printable ASCII are shown as \xNN.

// The first line, which says that nothing was changed.
[[nodiscard]] std::string PlanHeading();

// The run arguments as the command line gave them, one a line.
[[nodiscard]] std::string PlanArguments(const RunArguments& arguments, bool masterPresent);

// A blank command line, a command line a run would end at, a listing a run could not load.
[[nodiscard]] std::string BlankCommandLinePlan();
[[nodiscard]] std::string CommandLineFailurePlan(const RunError& error);
[[nodiscard]] std::string LoadFailurePlan(ActiveReport report, const RunError& error);

// Another run holds INPUTDIR or OUTPUTDIR: what a run started now would do instead of the plan.
[[nodiscard]] std::string HeldDirectoriesPlan();

// What ends the run early, then one line per listing line, then the summary.
[[nodiscard]] std::string PlanText(const RunPlan& plan);

}  // namespace kovalix
