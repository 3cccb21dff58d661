// Takes a run through its passes in order, answers the run error that ends it early, then closes
// every file, logs the end and works out the exit status.
#include "driver/run_import.h"

#include <new>
#include <utility>

#include "driver/exit_status.h"
#include "driver/fatal_reports.h"
#include "driver/import_run.h"
#include "driver/journal.h"
#include "driver/program_end.h"
#include "driver/run_error.h"
#include "driver/run_log.h"
#include "driver/run_passes.h"
#include "driver/startup.h"
#include "driver/stopped_run.h"

namespace kovalix {

void AnswerAndLog(ImportRun& run, const RunError& error) {
  AnswerRunError(run.dos.console, run.report, error);
  // The entry the run ended at, with what it had done by then.
  if (!run.outcomes.empty() && run.outcomes.back().fate == EntryFate::RunEnded) {
    LogEntryOutcome(run, run.outcomes.back());
  }
  LogRunError(run, run.report, error);
}

RunResult RunImport(const DosServices& dos, std::string_view commandTail, RunChoices choices) {
  ImportRun run(dos, std::move(choices));
  LogRunStart(run);
  // How the run ends if a run error ends it: refused at its command line, or after it.
  RunEnding ending = RunEnding::CommandLineRefused;
  bool rewritten = false;
  try {
    if (StartUp(run, commandTail) == StartUpOutcome::ArgumentsTaken) {
      ending = RunEnding::EndedByReport;
      rewritten = TakeThePasses(run);
      if (!run.logRefused) {
        NormalEnd(run);
        ending = RunEnding::Complete;
      }
    } else {
      ending = RunEnding::UsageShown;
    }
  } catch (const RunError& error) {
    AnswerAndLog(run, error);
  } catch (const std::bad_alloc&) {
    AnswerAndLog(run, kTextStorageExhausted);
  }
  if (const auto closing = EndRun(run.dos.console, run.files)) {
    LogRunError(run, ActiveReport::None, *closing);
    ending = RunEnding::EndedByReport;
  }
  // A refused log ends the run with a usage error, as one that cannot be opened does.
  const int status = run.logRefused          ? kUsageErrorStatus
                     : run.choices.exitStatus ? ExitStatus(ending, run.outcomes, run.finished)
                                              : 0;
  // A run that ended before its listing was loaded has no file the log could be.
  ReleaseLog(run);
  LogRunEnd(run, ending, rewritten, status);
  JournalRunEnd(run, ending, status);
  return RunResult{status, run.logFailure, run.journalFailure, run.logRefused};
}

}  // namespace kovalix
