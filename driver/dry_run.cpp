// Runs the run's own passes over planning services and turns what they did into the plan; a run
// error or exhausted storage ends the plan where it would end the run.
#include "driver/dry_run.h"

#include <new>
#include <optional>
#include <utility>

#include "driver/exit_status.h"
#include "driver/import_run.h"
#include "driver/listing_load.h"
#include "driver/plan_text.h"
#include "driver/run_error.h"
#include "driver/run_passes.h"
#include "driver/startup.h"
#include "platform/planning/services.h"
#include "platform/host/undo.h"

namespace kovalix {
namespace {

enum class PathKind : std::uint8_t { Directory, File };

// Where a path of the command line leads on the host before the run, or why it leads nowhere.
std::string ResolvedPath(HostFiles& files, const std::string& text, PathKind kind) {
  // A directory is where the run's paths in it lead: the text, a backslash, then a name.
  const auto path = files.HostPathOf(kind == PathKind::Directory ? text + "\\" : text);
  if (path) return *path;
  switch (path.error()) {
    case DosError::InvalidDrive:
      return "its drive has no mapping";
    case DosError::PathNotFound:
      return kind == PathKind::Directory ? "no such directory" : "its directory is not there";
    default:
      return "no path the run can use";
  }
}

bool NamesAFile(PlanningDosServices& planning, const std::string& text) {
  return planning.files.IdentifyPath(text).has_value();
}

// The files the run left open are closed as the run's end closes them; over planning services
// that changes nothing, and a failure changes nothing the plan says.
void CloseFiles(ImportRun& run) {
  try {
    CloseEveryFile(run.files);
  } catch (const RunError&) {
  }
}

// The run's passes, as a run takes them, and what they did; ending says how the run ends.
std::string PlanThePasses(ImportRun& run, PlanningDosServices& planning, bool masterPresent, RunEnding& ending) {
  std::vector<ListingLine> lines;
  std::optional<RunError> ended;
  try {
    (void)TakeThePasses(run, &lines);
  } catch (const RunError& error) {
    ended = error;
  } catch (const std::bad_alloc&) {
    ended = kTextStorageExhausted;
  }
  // The dry run holds no directory: its lock, taken before the listing is opened, only looked
  // whether another run holds one now.
  const std::string held = planning.actions.DirectoriesHeldByAnotherRun() ? HeldDirectoriesPlan() : std::string();
  // A run started now ends with the report of the held directories, whatever the plan goes on to show.
  ending = ended || !held.empty() ? RunEnding::EndedByReport : RunEnding::Complete;
  // What came before the run's own load: a stopped undo finished, stopped runs resumed.
  const std::string undone = run.finishedUndo.empty() ? std::string() : run.finishedUndo + "\n";
  if (ended && run.endedInResumedRun) return held + undone + run.resumedPlans;
  const std::string before =
      held + undone + run.resumedPlans + (run.resumedPlans.empty() ? "" : "Then the run's own:\n\n");
  if (ended && run.pass == RunPass::Load) {
    return before + LoadFailurePlan(run.report, *ended, !masterPresent && NamesAFile(planning, run.arguments.READMASTER));
  }
  return before + PassesPlan(run, std::move(lines), ended);
}

}  // namespace

DryRun DryRunPlan(HostDosServices& host, std::string_view commandTail, RunChoices choices) {
  PlanningDosServices planning(host);
  // A stopped undo that the journal shows is finished in the dry run's own files.
  HostUndo undo(planning.actions, host.clock, planning.files.Limits().briefHold);
  choices.undo = choices.journal != nullptr ? &undo : nullptr;
  choices.log = nullptr;
  const bool exitStatus = choices.exitStatus;
  ImportRun run(planning.Services(), std::move(choices));
  const auto planned = [&](std::string plan, RunEnding ending) {
    return DryRun{std::move(plan), exitStatus ? ExitStatus(ending, run.outcomes, run.finished) : 0};
  };
  std::string plan = PlanHeading();
  try {
    if (StartUp(run, commandTail) == StartUpOutcome::UsageShown) {
      return planned(plan + BlankCommandLinePlan(), RunEnding::UsageShown);
    }
  } catch (const RunError& error) {
    return planned(plan + CommandLineFailurePlan(error), RunEnding::CommandLineRefused);
  }
  const RunArguments& arguments = run.arguments;
  ResolvedPaths paths{ResolvedPath(host.files, arguments.INPUTDIR, PathKind::Directory),
                      ResolvedPath(host.files, arguments.OUTPUTDIR, PathKind::Directory),
                      ResolvedPath(host.files, arguments.READMASTER, PathKind::File)};
  // A master directory file that no path leads to is not there to be created either.
  const bool masterThere = !host.files.HostPathOf(arguments.READMASTER) || NamesAFile(planning, arguments.READMASTER);
  RunEnding ending = RunEnding::Complete;
  const std::string passes = PlanThePasses(run, planning, masterThere, ending);
  paths.masterFile = masterThere                                  ? MasterFile::There
                     : NamesAFile(planning, arguments.READMASTER) ? MasterFile::MadeByTheRun
                                                                  : MasterFile::NotMade;
  plan += PlanArguments(arguments, paths) + passes;
  CloseFiles(run);
  if (run.logRefused) return DryRun{.plan = {}, .exitStatus = kUsageErrorStatus, .logRefused = true};
  return planned(std::move(plan), ending);
}

}  // namespace kovalix
