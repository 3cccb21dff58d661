#pragma once

// How a DOS path finds a host entry: each component looked up ignoring case, the directories held
// for the run.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/host/directory_index.h"
#include "platform/dos/dos_path.h"
#include "platform/host/entry.h"

namespace kovalix {

// The host directory that the root and the directories of the path name. Every component is
// looked up as LookUpName does; a missing one, or one that is no directory, gives PathNotFound.
// The directory found is held for the rest of the run (see DirectoryIndex): later calls with the
// same directory path work in it, with one fstat of its descriptor.
[[nodiscard]] DosResult<HostDirectory> ResolveDirectories(DirectoryIndex& index, const DosPath& path);

// The entry named by the whole path. A missing last component is no error here: the entry
// then does not exist and carries the name as given.
[[nodiscard]] DosResult<HostEntry> ResolvePath(DirectoryIndex& index, const DosPath& path);

// The entry of a directory whose name equals name: the exact name when it exists, otherwise
// the first name in byte order that matches it ignoring the case of a to z, otherwise none (the
// name as given). The exact name costs one stat; only the others consult the index.
[[nodiscard]] DosResult<HostEntry> LookUpName(DirectoryIndex& index, const HostDirectory& directory,
                                              std::string_view name);

}  // namespace kovalix
