// Why a source was left before its copy, in words, from the outcome's reason.
#include "driver/left_source_text.h"

namespace kovalix {

std::string LeftSourceText(const EntryOutcome& outcome) {
  switch (outcome.reason) {
    case EntryReason::SourceBusy:
      return "another program has it open for writing";
    case EntryReason::SourceSettling:
      return "it changed less than " + std::to_string(outcome.settleSeconds) + " seconds ago" +
             (outcome.withoutLease ? ", and no lease can be had on it" : "");
    case EntryReason::SourceDirectoryNotWritable:
      return "the run's user may not delete it from INPUTDIR";
    case EntryReason::SourceInStickyDirectory:
      return "INPUTDIR is sticky and the file another user's, so the run may not delete it";
    default:
      return {};
  }
}

}  // namespace kovalix
