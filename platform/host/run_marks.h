#pragma once

// Which runs of a journal are under way: each journaled run holds an open-file-description write
// lock on one byte of its journal for as long as it runs, at an offset made of its process id far
// past any end a journal reaches, so that a run tells a run that is still going from one that was
// stopped, where locks on the directories cannot (a file system that refuses them). The lock goes
// with the process, however it ends. A host without such locks marks nothing and shows none.

#include <cstdint>

namespace kovalix {

// Marks the run of this process as under way on the journal open at fd; false where the host
// takes no such lock.
bool MarkRunUnderWay(int fd, std::uint32_t processId);

// Whether another open journal holds the mark of the process id: a run of that process is under
// way. A mark this descriptor holds itself is not seen.
[[nodiscard]] bool RunIsMarkedUnderWay(int fd, std::uint32_t processId);

}  // namespace kovalix
