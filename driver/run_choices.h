#pragma once

// What the sysop's options ask of a run beyond the DOS program's. The default is the DOS run.

#include <string>

#include "platform/dos/run_log_services.h"

namespace kovalix {

struct RunChoices {
  // The rewrite keeps every line of FILES.BBS as it stands but the moved entries' (--keep-lines).
  bool keepLines = false;
  // The exit status tells how the run ended (--exit-status); otherwise it is 0, as on DOS.
  bool exitStatus = false;
  // Where the run's events are logged (--log FILE); nowhere when null.
  RunLogServices* log = nullptr;
  // The program's arguments as given, options included, joined with one blank each: the log's
  // first line shows them.
  std::string arguments;
};

}  // namespace kovalix
