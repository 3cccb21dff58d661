#pragma once

// An undo (--undo FILE): the last run in the journal that has not been taken back, taken back.
// Each moved file goes back to INPUTDIR as its source was, if the file in OUTPUTDIR is still the
// copy; a file the copy replaced comes back from beside the journal; each record is taken out of
// the master directory file in place, if it still stands at its offset; FILES.BBS comes back as it
// was before the run, with the lines appended since; a master file the run made and that holds
// nothing else is removed. An entry is taken back whole or left whole, and a left one is named.
// The undo is journaled too: given again after it was stopped, it finishes what it began.

#include <optional>
#include <string>
#include <string_view>

#include "driver/import_run.h"
#include "platform/dos/undo_services.h"

namespace kovalix {

struct UndoResult {
  // The exit status with --exit-status: 0 all taken back (or nothing left to take back), 1 some
  // entry or step left, 3 a journal that could not be written to or the run's directories held by
  // another run; 0 without the option.
  int exitStatus = 0;
  // What a dry run shows: the undo's console lines, with LF line ends and no bell.
  std::string plan;
};

// Takes back the last run in the run's journal (run.choices.journal) that has not been taken
// back, holding its INPUTDIR and OUTPUTDIR meanwhile (or ending at once where another run holds
// either), through the undo services, writing its console lines as it goes; a dry run passes
// services that change nothing and shows the same lines as the plan.
[[nodiscard]] UndoResult UndoLastRun(ImportRun& run, UndoServices& undo);

// The host paths of the files of the run that an undo of the journal's lines would take back;
// none when nothing is left to take back.
struct FilesToTakeBack {
  std::string inputDir;
  std::string outputDir;
  std::string listing;
  std::string master;
};
[[nodiscard]] std::optional<FilesToTakeBack> FilesOfTheRunToTakeBack(std::string_view journal);

// What a dry run's plan of an undo says first where another run holds the directories now.
[[nodiscard]] std::string HeldDirectoriesUndoPlan();

// Finishes, through run.choices.undo, every undo that the run's journal shows begun and not over
// of a run on the run's INPUTDIR and OUTPUTDIR, before the run loads FILES.BBS: a run given a
// journal completes a stopped undo as the next --undo would. Its console lines go to the console
// and, for a dry run's plan, to run.finishedUndo.
void FinishStoppedUndos(ImportRun& run);

}  // namespace kovalix
