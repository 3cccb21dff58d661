#pragma once

// Holding a copy's source for its move on the host: opened as the caller found it, under a read
// lease where the host gives one, with what would bar its delete. The host's files and the dry
// run's planning files both hold a source so.

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "platform/dos/source_hold.h"
#include "platform/host/actions.h"
#include "platform/host/entry.h"
#include "platform/host/source_lease.h"

namespace kovalix {

// Holds the ordinary file named in directory, which the caller found as seen (its type, device
// and inode), with its DOS attributes: opened read-only as that very file and put under a read
// lease, which leases keeps for as long as the hold lasts. A file the program writes itself is
// held without a lease (Unasked), as one that cannot be opened is. It is opened through actions.
[[nodiscard]] SourceHold HoldHostSource(HostActions& actions, const HostDirectory& directory, const std::string& name,
                                        const struct stat& seen, std::uint8_t attributes, bool writtenByProgram,
                                        HeldLeases& leases);

}  // namespace kovalix
