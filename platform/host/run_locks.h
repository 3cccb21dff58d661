#pragma once

// Whether another run holds a run's directories, looked at without taking them.

#include <string_view>

#include "platform/host/directory_index.h"

namespace kovalix {

// Whether another run holds INPUTDIR or OUTPUTDIR (directory paths) now, as the run's own locks
// (HostFiles::LockRunDirectories) would find; a directory that cannot be locked is not held. Holds
// nothing, and leaves the locks this program holds as they are.
[[nodiscard]] bool AnotherRunHolds(DirectoryIndex& index, std::string_view inputDir, std::string_view outputDir);

}  // namespace kovalix
