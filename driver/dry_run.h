#pragma once

// A dry run: the run that the DOS command tail would start, made by the run's own passes over
// services that plan instead of act, and shown as its plan.

#include <string>
#include <string_view>

#include "driver/run_choices.h"
#include "platform/host/services.h"

namespace kovalix {

struct DryRun {
  std::string plan;
  // The exit status the run would end with, as far as the plan foresees; 0 but with --exit-status.
  int exitStatus = 0;
  // The log is a file that the listing names in INPUTDIR, which a run refuses (exit status 2):
  // there is no plan.
  bool logRefused = false;
};

// The plan of the run that the DOS command tail would start: the start-up, the load, the survey,
// the move pass and the rewrite, each as the run does it, over the host as it is and what the
// run's earlier steps would have changed. Nothing on the host is created, copied, deleted or
// written, and nothing goes to the console: the caller writes the plan where it belongs. The
// choices are the run's (a dry run keeps no log, so theirs is not used).
[[nodiscard]] DryRun DryRunPlan(HostDosServices& host, std::string_view commandTail, RunChoices choices);

}  // namespace kovalix
