#pragma once

// The write lock on a whole file that programs appending to a shared file (the master directory
// file, a run log) hold for the instant of one write: an open-file-description lock, of the kind
// DOS emulators take for DOS's sharing rules.

#include "platform/dos/bounded_wait.h"
#include "platform/dos/clock_services.h"

namespace kovalix {

// Locks the whole file for writing, waiting up to the limit for another program to let go;
// false only when one holds the lock beyond it. A host without such locks (no
// open-file-description locks, a file system without locks) leaves the file unlocked.
[[nodiscard]] bool LockWholeFile(ClockServices& clock, WaitTime limit, int fd);

void UnlockWholeFile(int fd);

}  // namespace kovalix
