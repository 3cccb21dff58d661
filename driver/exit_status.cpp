// Works out the exit status from how the run ended and what the move pass did with each entry it
// handled.
#include "driver/exit_status.h"

#include <algorithm>
#include <utility>

namespace kovalix {

int ExitStatus(RunEnding ending, std::span<const EntryOutcome> outcomes, std::span<const FinishedEntry> finished) {
  switch (ending) {
    case RunEnding::Complete:
      return std::ranges::all_of(outcomes,
                                 [](const EntryOutcome& outcome) {
                                   return !HandledByMovePass(outcome.fate) || LeavesListing(outcome.fate);
                                 }) &&
                     std::ranges::none_of(finished, [](const FinishedEntry& entry) {
                       return entry.fate == FinishFate::LeftChanged;
                     })
                 ? kEveryEntryMovedStatus
                 : kEntryLeftStatus;
    case RunEnding::UsageShown:
    case RunEnding::CommandLineRefused:
      return kUsageErrorStatus;
    case RunEnding::EndedByReport:
      return kRunEndedByReportStatus;
  }
  std::unreachable();
}

}  // namespace kovalix
