#include "driver/run_import.h"

#include <new>

#include "driver/fatal_reports.h"
#include "driver/listing_load.h"
#include "driver/listing_rewrite.h"
#include "driver/move_pass.h"
#include "driver/presence_survey.h"
#include "driver/program_end.h"
#include "driver/run_error.h"
#include "driver/run_state.h"
#include "driver/startup.h"

namespace kovalix {

int RunImport(std::string_view commandTail) {
  ResetRunState();
  ResetReports();
  try {
    if (StartUp(commandTail) == StartUpOutcome::ArgumentsTaken) {
      LoadListing();
      SurveyPresence();
      MoveListedFiles();
      RewriteListing();
      NormalEnd();
    }
  } catch (const RunError& error) {
    AnswerRunError(error);
  } catch (const std::bad_alloc&) {
    // The storage for texts is exhausted: a run error like any other, so the run still ends here.
    AnswerRunError(RunError{RunErrorNumber::OutOfStringSpace, "text storage"});
  }
  return EndRun();
}

}  // namespace kovalix
