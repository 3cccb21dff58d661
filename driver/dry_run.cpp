#include "driver/dry_run.h"

#include <new>

#include "driver/command_line.h"
#include "driver/import_run.h"
#include "driver/listing_load.h"
#include "driver/plan_text.h"
#include "driver/presence_survey.h"
#include "driver/run_error.h"
#include "driver/run_plan.h"

namespace kovalix {
namespace {

// The listing and the master directory file were opened for reading and for appending, and
// nothing was written to either: closing them writes nothing, and a failure to close changes
// nothing the plan says.
void CloseFilesReadOnly(ImportRun& run) {
  try {
    CloseEveryFile(run.files);
  } catch (const RunError&) {
  }
}

std::string PlanAfterTheCommandLine(ImportRun& run) {
  try {
    ListingReading reading = LoadListingForPlan(run);
    std::string text = PlanArguments(run.arguments, reading.masterPresent);
    // The dry run takes no lock; it only looks whether another run holds one.
    if (!run.dos.files.CheckRunDirectories(run.arguments.INPUTDIR, run.arguments.OUTPUTDIR)) {
      text += HeldDirectoriesPlan();
    }
    SurveyPresence(run);
    return text + PlanText(PlanRun(run, std::move(reading)));
  } catch (const RunError& error) {
    return PlanArguments(run.arguments, true) + LoadFailurePlan(run.report, error);
  } catch (const std::bad_alloc&) {
    return PlanArguments(run.arguments, true) + LoadFailurePlan(run.report, kTextStorageExhausted);
  }
}

}  // namespace

std::string DryRunPlan(const DosServices& dos, std::string_view commandTail) {
  std::string plan = PlanHeading();
  const std::string commandText = CommandText(commandTail);
  if (commandText.empty()) return plan + BlankCommandLinePlan();
  ImportRun run(dos);
  try {
    run.arguments = ReadRunArguments(commandText);
  } catch (const RunError& error) {
    return plan + CommandLineFailurePlan(error);
  }
  plan += PlanAfterTheCommandLine(run);
  CloseFilesReadOnly(run);
  return plan;
}

}  // namespace kovalix
