#pragma once

// What the sysop's options ask of a run beyond the DOS program's. The default is the DOS run.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/journal_services.h"
#include "platform/dos/dos_types.h"
#include "platform/dos/run_log_services.h"
#include "platform/dos/undo_services.h"

namespace kovalix {

// How long a source on which no lease can be had must have been at rest, without --settle: DOS's
// sharing rules would not have let a run take a file still open for writing.
inline constexpr std::uint32_t kDefaultSettleSeconds = 60;

struct RunChoices {
  // The rewrite keeps every line of FILES.BBS as it stands but the moved entries' (--keep-lines).
  bool keepLines = false;
  // The exit status tells how the run ended (--exit-status); otherwise it is 0, as on DOS.
  bool exitStatus = false;
  // How long a source must have been at rest to be taken, in seconds (--settle); without the
  // option, 0 where the run holds a lease on it, kDefaultSettleSeconds where it cannot.
  std::optional<std::uint32_t> settleSeconds;
  // Where the run's events are logged (--log FILE); nowhere when null.
  RunLogServices* log = nullptr;
  // Where each step of the run is journaled before it is taken and once it is done (--journal
  // FILE); nowhere when null.
  JournalServices* journal = nullptr;
  // What finishes an undo the journal shows stopped, for a journaled run; none without a journal.
  UndoServices* undo = nullptr;
  // Where the log leads on the host (also for a dry run, which keeps no log), so that the run
  // tells it from its own files.
  std::optional<HostFileTarget> logTarget = {};
  // The survey also names the regular files of INPUTDIR that the listing does not, for the log
  // and the plan; a run without either has no use for them.
  bool findUnlisted = false;
  // The program's arguments as given, options included, joined with one blank each: the log's
  // first line shows them.
  std::string arguments;
};

// Whether the load notes where each line of FILES.BBS stands: for a rewrite that keeps lines, and
// for a journal, which keeps the lines the rewrite drops.
[[nodiscard]] inline bool HoldsLines(const RunChoices& choices) { return choices.keepLines || choices.journal != nullptr; }

}  // namespace kovalix
