#pragma once

// The part of a copy that the host does itself: from file to file in the kernel, without the
// bytes passing through the program, and over a sparse source's data only, so that its holes stay
// holes.

#include <sys/stat.h>

#include <cstdint>
#include <functional>

namespace kovalix {

// Whether the file has holes: fewer blocks than its size needs, as cp --sparse=auto tells it.
[[nodiscard]] bool HasHoles(const struct stat& status);

// Calls each(start, end) for the data extents of the file at fd, in order, from offset on, until
// each gives false; gives false when the extents could not be told (a file system without
// SEEK_DATA). Moves the file's position.
[[nodiscard]] bool ForEachDataExtent(int fd, off_t offset, const std::function<bool(off_t start, off_t end)>& each);

// Copies the source from its position on to the destination at its position, as far as the host
// goes: to the end of the file, or to where it stops (a full disk, a device error). Without holes
// the kernel copies it (copy_file_range), or nothing where it cannot copy between the two files.
// With holes it is copied extent by extent, in the kernel or else through a buffer of 64 KiB, and
// its holes are left unwritten, a hole at its end included. Gives the count of source bytes it
// got past, holes included; both positions have moved on by it. sourceStatus is the source's
// status as opened: its size and its blocks.
[[nodiscard]] std::uint64_t CopyInHost(int source, int destination, const struct stat& sourceStatus);

}  // namespace kovalix
