#pragma once

// The texts of a dry run's plan: plain text with LF line ends, without bells or screen control;
// bytes of a listing that are not printable ASCII are shown as \xNN. The plan of a run's lines is
// made from what the run's own passes did over services that only plan.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/entry_outcome.h"
#include "driver/fatal_reports.h"
#include "driver/import_run.h"
#include "driver/listing_lines.h"
#include "driver/listing_load.h"
#include "driver/run_error.h"
#include "driver/run_state.h"

namespace kovalix {

// What a dry run saw its run do after the load.
struct RunPlan {
  std::vector<ListingLine> lines;
  const RunArguments* arguments = nullptr;
  const EntryTable* entries = nullptr;
  const std::vector<EntryOutcome>* outcomes = nullptr;
  std::optional<RunError> ending;     // the run error that ended the run, if one did
  RunPass endedIn = RunPass::Rewrite;  // the pass it ended
  std::uint64_t listingBytes = 0;     // the size of FILES.BBS now
  std::uint64_t rewrittenBytes = 0;   // its size after the rewrite, when the run rewrites it
  bool keepsLines = false;            // the rewrite keeps lines (--keep-lines)
  std::vector<LineKeeping> keptLines;  // then, for each line, whether it keeps it and its mend
  const std::vector<std::string>* unlistedUploads = nullptr;  // INPUTDIR's files that no entry names

  [[nodiscard]] bool RewritesListing() const { return !ending; }
};

// Whether the master directory file is there before the run, or the run makes it, or neither (a
// run that ends before it, or is refused it).
enum class MasterFile : std::uint8_t { There, MadeByTheRun, NotMade };

// Where the three paths of the command line lead on the host: each a host path, or what stops it
// leading anywhere.
struct ResolvedPaths {
  std::string input;
  std::string output;
  std::string master;
  MasterFile masterFile = MasterFile::There;
};

// The first line, which says that nothing was changed.
[[nodiscard]] std::string PlanHeading();

// The run arguments as the command line gave them, one a line, the paths with where they lead.
[[nodiscard]] std::string PlanArguments(const RunArguments& arguments, const ResolvedPaths& paths);

// A blank command line, a command line a run would end at, a listing a run could not load (and
// whether the run has created the master directory file by then).
[[nodiscard]] std::string BlankCommandLinePlan();
[[nodiscard]] std::string CommandLineFailurePlan(const RunError& error);
[[nodiscard]] std::string LoadFailurePlan(ActiveReport report, const RunError& error, bool masterCreated);

// Another run holds INPUTDIR or OUTPUTDIR: what a run started now would do instead of the plan.
[[nodiscard]] std::string HeldDirectoriesPlan();

// What ends the run early, then one line per listing line, then the summary.
[[nodiscard]] std::string PlanText(const RunPlan& plan);

// The plan of what a run's passes did once its listing was loaded: the run, the lines its load
// read, and the run error that ended its passes after the load, if one did.
[[nodiscard]] std::string PassesPlan(const ImportRun& run, std::vector<ListingLine> lines,
                                     const std::optional<RunError>& ending);

}  // namespace kovalix
