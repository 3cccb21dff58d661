#pragma once

// The refusals of the file services, decided here once: which names name no host file, what a
// copy may take the name of, what a delete may remove, and what the host bars a delete of. The
// host's files call them on what they find under a name, for a run and its dry run alike.

#include <sys/stat.h>

#include <cstdint>
#include <string_view>

#include "platform/host/directory_index.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/source_hold.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_types.h"
#include "platform/host/entry.h"
#include "platform/host/replaced_file.h"

namespace kovalix {

// The DOS path of a file call taken apart, as the index parses it. The expanded-memory manager's
// device "EMMXXXX0" is never a host file, and the host has no manager: its name names nothing
// (FileNotFound).
[[nodiscard]] DosResult<DosPath> ParseFilePath(const DirectoryIndex& index, std::string_view text);

// What a file must be to be opened for the access, emptied for reuse by a create, or replaced: an
// ordinary file, and one that is not read-only where it is to be written, also when the program
// runs as root (POSIX lets root write such a file; DOS refuses it). AccessDenied otherwise. status
// is the file's own, a link followed.
[[nodiscard]] DosStatus OpenRefusal(const struct stat& status, OpenAccess access);

// The attributes a create may give a new file: read-only, hidden, system and archive; any other
// bit is refused (AccessDenied).
[[nodiscard]] DosStatus CreateAttributesRefusal(std::uint8_t attribute);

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

// What would bar the program's user from deleting the ordinary file named in directory (the file's
// status the caller took; the directory's is taken where it matters) for a reason DOS never had: a directory it may not remove names from, or
// a sticky one where neither the file nor the directory is its own (without CAP_FOWNER). A file
// that DOS's own rules refuse to delete (DeleteRefusal) is left to them: nothing bars it here.
// Whether names may be removed from the directory is taken from facts, where they know it, and
// noted there once asked.
[[nodiscard]] DeleteBar DeleteBarOf(const HostDirectory& directory, const struct stat& named, std::uint8_t attributes,
                                    DirectoryFacts* facts = nullptr);

// Whether the program's user may rename a new file over the one a replacement takes the place of:
// the host bars that as it bars the file's delete (its directory's permissions, a sticky bit), and
// found here the refusal comes before anything is written. AccessDenied where it is barred.
[[nodiscard]] DosStatus ReplacementRefusal(const ReplacedFile& replaced);

}  // namespace kovalix
