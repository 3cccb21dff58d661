#pragma once

// The refusals of the file services that a run and its dry run must both meet, decided here once:
// what a copy may take the name of, and what a delete may remove. The host's files and the dry
// run's planning files call them on what they find under a name.

#include <sys/stat.h>

#include <cstdint>

#include "platform/host/directory_index.h"
#include "platform/dos/dos_error.h"
#include "platform/host/entry.h"

namespace kovalix {

// Whether a symbolic link that leads nowhere holds the name of the entry, which the lookup found
// missing: the name itself, or one that matches it ignoring case. A lookup sees through links, and
// one that leads nowhere looks like no entry at all; a file created there would be written through
// the link, or get a twin beside it.
[[nodiscard]] bool NameHeldByDanglingLink(DirectoryIndex& index, const HostEntry& entry);

// Whether a copy may take the entry's name: what the name holds itself, not where a link leads,
// must be an ordinary file that may be written, or nothing, and no link may hold it in another
// case. AccessDenied otherwise.
[[nodiscard]] DosStatus CopyDestinationRefusal(DirectoryIndex& index, const HostEntry& entry);

// The delete rules of DOS on an entry, given its own status (a link not followed) and its DOS
// attributes: only an ordinary file is deleted. A directory, a hidden or a system file is not
// found; a link, device, pipe or socket and a read-only file are refused (AccessDenied).
[[nodiscard]] DosStatus DeleteRefusal(const struct stat& named, std::uint8_t attributes);

}  // namespace kovalix
