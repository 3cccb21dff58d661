#pragma once

// A whole copy of a file by its host path, to a new file, for the journal's kept files and an
// undo across file systems (the import's own copy is fileutil's buffered copy).

#include <expected>
#include <string>

#include "platform/host/actions.h"

namespace kovalix {

// Copies the bytes of the ordinary file at from (a link there is refused) to a new file at to,
// made for its owner alone and never over a file there, and puts them on the disk. On a failure
// nothing is left at to. Gives the host's words for the failure. Opens and removes through the
// actions.
[[nodiscard]] std::expected<void, std::string> CopyToNewFile(HostActions& actions, const std::string& from,
                                                             const std::string& to);

}  // namespace kovalix
