#pragma once

// The exit status that --exit-status gives a run, so that cron or a service manager can tell a
// failed run from a good one. Without the option every run ends with 0, as on DOS.

#include <cstdint>
#include <span>

#include "driver/entry_outcome.h"
#include "driver/finished_entry.h"

namespace kovalix {

// How a run ended.
enum class RunEnding : std::uint8_t {
  Complete,            // through the rewrite to the normal end
  UsageShown,          // a blank command line: the usage text
  CommandLineRefused,  // a command line the run cannot take (too few arguments, a DESCLEN too large)
  EndedByReport,       // a run error after the command line ended the run, with its report
};

inline constexpr int kEveryEntryMovedStatus = 0;
inline constexpr int kEntryLeftStatus = 1;
// Also the status of an unknown option and of a log that cannot be opened, with or without the
// option.
inline constexpr int kUsageErrorStatus = 2;
inline constexpr int kRunEndedByReportStatus = 3;

// 0 when the run was complete and every entry that the survey found left the listing (moved, or
// copied with its source kept); 1 when it was complete but some entry did not, or finishing a
// stopped run left an entry that had changed since; 2 for the usage text and a refused command
// line; 3 when a run error ended the run.
[[nodiscard]] int ExitStatus(RunEnding ending, std::span<const EntryOutcome> outcomes,
                             std::span<const FinishedEntry> finished = {});

}  // namespace kovalix
