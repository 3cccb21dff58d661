#pragma once

// A whole import run, from its start-up to its end: the entry point that the program and the tests
// call with a command tail and services.

#include <optional>
#include <string>
#include <string_view>

#include "driver/import_run.h"
#include "driver/run_choices.h"
#include "driver/run_error.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

struct RunResult {
  int exitStatus = 0;
  // The host's words for the log write that failed, after which the run logged nothing more.
  std::optional<std::string> logFailure;
  // The host's words for the journal write that failed, which ended the run before its next step.
  std::optional<std::string> journalFailure;
  // The log is a file that the listing names in INPUTDIR: the run ended before it touched
  // anything, with exit status 2.
  bool logRefused = false;
};

// Answers the run error that ends the run's passes: its report on the console as armed, and in the
// log, with the entry it ended at.
void AnswerAndLog(ImportRun& run, const RunError& error);

// One whole import run on the given DOS command tail with these services, from the start-up to
// the end of the run, as the choices ask. The exit status is 0 on every path but with
// --exit-status.
[[nodiscard]] RunResult RunImport(const DosServices& dos, std::string_view commandTail, RunChoices choices = {});

}  // namespace kovalix
