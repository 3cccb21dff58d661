#include "driver/run_import.h"

#include <new>

#include "driver/fatal_reports.h"
#include "driver/import_run.h"
#include "driver/listing_load.h"
#include "driver/listing_rewrite.h"
#include "driver/move_pass.h"
#include "driver/presence_survey.h"
#include "driver/program_end.h"
#include "driver/run_error.h"
#include "driver/startup.h"

namespace kovalix {

int RunImport(const DosServices& dos, std::string_view commandTail) {
  ImportRun run(dos);
  try {
    if (StartUp(run, commandTail) == StartUpOutcome::ArgumentsTaken) {
      LoadListing(run);
      SurveyPresence(run);
      MoveListedFiles(run);
      RewriteListing(run);
      NormalEnd(run);
    }
  } catch (const RunError& error) {
    AnswerRunError(run.dos.console, run.report, error);
  } catch (const std::bad_alloc&) {
    AnswerRunError(run.dos.console, run.report, kTextStorageExhausted);
  }
  return EndRun(run.dos.console, run.files);
}

}  // namespace kovalix
