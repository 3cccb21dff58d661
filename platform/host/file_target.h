#pragma once

// Where a host path leads for a file the tool writes beside the run (the log): the file there, or
// the directory and name it would be created as, links followed as an open with O_CREAT follows
// them.

#include <optional>
#include <string>

#include "platform/dos/dos_types.h"

namespace kovalix {

// The target of the host path: the file it names, or, when it names none (a missing name, or a
// link to one), the directory that would hold the file made by opening it to create it, and the
// name there. None when that directory is not there either, or links loop.
[[nodiscard]] std::optional<HostFileTarget> TargetOfHostPath(const std::string& path);

}  // namespace kovalix
