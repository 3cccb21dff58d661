#pragma once

// The snapshot of a file as a lookup found it: what the calls that act on the file later compare
// it with, to act only on that file unchanged.

#include <sys/stat.h>

#include <string>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_types.h"
#include "platform/host/directory_index.h"
#include "platform/host/entry.h"

namespace kovalix {

// The snapshot of the file of that status, named hostName in the directory of that status.
[[nodiscard]] FileSnapshot SnapshotOf(const struct stat& status, const struct stat& directory, std::string hostName);

// The snapshot of the existing entry a lookup found; a link under the name is itself described,
// which costs a stat of its own through the index's actions, whose failure is reported to its
// device errors. FileNotFound for the directory itself, or a link gone since.
[[nodiscard]] DosResult<FileSnapshot> SnapshotOfEntry(DirectoryIndex& index, const HostEntry& entry);

}  // namespace kovalix
