// The passes of a run in their order, each begun once the one before has ended.
#include "driver/run_passes.h"

#include "driver/journal.h"
#include "driver/listing_rewrite.h"
#include "driver/move_pass.h"
#include "driver/presence_survey.h"
#include "driver/run_log.h"
#include "driver/stopped_run.h"

namespace kovalix {

bool TakeThePasses(ImportRun& run, std::vector<ListingLine>* shownLines) {
  run.pass = RunPass::Load;
  if (run.resumes == nullptr) {
    HoldTheDirectories(run);
    // What the journal shows of a stopped run is finished first, so that this run loads what
    // that one would have left.
    ResumeStoppedRuns(run, shownLines != nullptr);
    if (run.logRefused) return false;
  }
  LoadListing(run, shownLines);
  // Before the survey moves anything, and before the log is written to.
  if (LogIsAListedFile(run)) {
    RefuseLog(run);
    return false;
  }
  ReleaseLog(run);
  run.pass = RunPass::Survey;
  if (run.resumes != nullptr) FinishStoppedRun(run, *run.resumes);
  SurveyPresence(run);
  run.pass = RunPass::MovePass;
  MoveListedFiles(run);
  run.pass = RunPass::Rewrite;
  JournalRewrite(run);
  const bool rewritten = RewriteListing(run);
  JournalRewritten(run, rewritten);
  return rewritten;
}

}  // namespace kovalix
