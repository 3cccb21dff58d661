#include "driver/run_import.h"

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
    if (StartUp(commandTail) == StartUpOutcome::UsageShown) return EndRun();
    LoadListing();
    SurveyPresence();
    MoveListedFiles();
    RewriteListing();
    NormalEnd();
  } catch (const RunError& error) {
    AnswerRunError(error);
  }
  return EndRun();
}

}  // namespace kovalix
