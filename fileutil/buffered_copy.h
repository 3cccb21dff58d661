#pragma once

// The buffered copy routine: a file copied through a buffer of conventional or expanded memory, its
// result a number as the DOS routine gave it, with no destination emptied or lost on a failure.

#include <cstdint>
#include <string>

#include "fileutil/utility_result.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

// The result of a copy refused so that no file is emptied or lost: the destination is the source,
// or another program changed the source while it was copied. 256 + 32, a sharing violation, as a
// DOS program holding the file open would have met.
inline constexpr UtilityResult kCopySharingRefusal = PlatformFailure(DosError::SharingViolation);

// Copies the source to the destination (each path up to its first NUL), replacing a file of that
// name and giving the copy the source's date and time. mode 1: conventional memory only; 2:
// expanded memory only; any other: conventional, with expanded preferred when it offers more.
// result: 0 when the whole file was copied; 256 + n when a file or memory call failed with DOS
// error n (264: no conventional block of 4,096 bytes; 288: the source and the destination are one
// file, which is left untouched; another program renamed a file over the source's name, renamed
// the source away or added to it while it was copied, or opened it for writing while it was held
// for its move); 10 when the disk is full; 1 to 12
// for a device error recorded during a call that succeeded; the status byte (128 up) of a failed
// expanded-memory call; and, with expanded memory as the last resort, the manager device's DOS
// error n with no 256 added, 256 x status + version for a version below 3.2, 512 for no free
// page, 513 for version 0. The copy is written to a new file and takes the destination's name,
// in place of the file there, only once it is whole and stamped: a failed copy leaves the
// destination as it was (a failure to stamp or place a whole copy is the result, 256 + n or a
// device error). Only an ordinary file is copied or replaced: a link, device, pipe or socket
// under either name gives 261. Where the host can copy between the files itself, it copies what
// it can, a sparse source's holes kept, and the buffer goes on from where it stopped, so that the
// result is the one the buffer alone gives.
void CopyFileBuffered(const DosServices& dos, const std::int16_t& mode, const std::string& source,
                      const std::string& destination, UtilityResult& result);

// The same copy of a source whose snapshot the caller has just taken: the file the snapshot found
// is the one copied while its entry still names it (see FileServices::OpenCopySource), so that a
// delete of the snapshot after the copy can only remove what was copied.
void CopyFileBuffered(const DosServices& dos, const std::int16_t& mode, const std::string& source,
                      const FileSnapshot& sourceSnapshot, const std::string& destination, UtilityResult& result);

}  // namespace kovalix
