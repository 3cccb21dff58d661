#pragma once

// A stopped run finished by the next journaled run (--journal): what the journal shows of a run
// on the same directories that began and never ended is completed under this run's directory
// locks, before this run's survey. An entry copied and recorded gets its source deleted (by the
// run's own delete rule: only the file that was copied, unchanged) and its line dropped where
// FILES.BBS still holds it byte for byte; a copy never recorded is taken away, so that this run
// moves the entry as if the stopped run had not begun it; nothing is recorded a second time. An
// entry whose copy another program has changed since is left as it is, reported and counted.

#include <string>
#include <vector>

#include "driver/finished_entry.h"
#include "driver/import_run.h"

namespace kovalix {

// Finishes every stopped run that the run's journal shows on this run's INPUTDIR and OUTPUTDIR,
// oldest first, and marks the entries of the listing just loaded whose lines it drops or leaves
// (EntryMark::MovedByStoppedRun, LeftByStoppedRun). Says on the console what it finished, logs
// each entry, and keeps them in run.finished. Without a journal it does nothing.
void FinishStoppedRuns(ImportRun& run);

// The plan's lines for what a run would finish (none when it finishes nothing).
[[nodiscard]] std::string FinishingPlan(const std::vector<FinishedEntry>& finished);

}  // namespace kovalix
