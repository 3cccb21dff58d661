#pragma once

// The rewrite of FILES.BBS at the end of a run: the listing keeps only the entries that were not
// moved.

#include <string>
#include <string_view>

#include "driver/import_run.h"

namespace kovalix {

// Closes both files and writes FILES.BBS anew with the entries still unplaced (with --keep-lines,
// with every line but the moved entries'). False when another program changed FILES.BBS during the
// run, which is then left as that program left it.
[[nodiscard]] bool RewriteListing(ImportRun& run);

// Puts the lines in the place of the listing at path, whole and in one step, where it is still
// the file of that identity and begins with the loaded bytes, or has gone (it is made again): the
// lines another program appended behind the loaded bytes meanwhile follow them, and those a
// program writes to the old listing until the new one is in place are carried over after it, or
// said not to be. False, with the listing left as it is, where another program replaced it or
// changed it otherwise. Throws the RunError of a failed file statement.
[[nodiscard]] bool ReplaceListing(ImportRun& run, std::string_view path, HostFileIdentity identity,
                                  std::string_view loaded, std::string_view lines);

// The lines the rewrite writes before those another program appended meanwhile: the entries still
// unplaced, or with --keep-lines every line the load read but the moved entries' and their
// continuation lines, and what follows the Ctrl-Z that ended the text.
[[nodiscard]] std::string NewListingLines(const ImportRun& run);

}  // namespace kovalix
