#pragma once

// The host's services, one of each group, built and wired together for a run, and the command tail
// rebuilt from the program's arguments.

#include <string>

#include "platform/dos/device_error.h"
#include "platform/host/directory_index.h"
#include "platform/dos/dos_services.h"
#include "platform/host/clock.h"
#include "platform/host/console.h"
#include "platform/host/expanded_memory.h"
#include "platform/host/files.h"
#include "platform/host/memory.h"
#include "platform/host/search.h"

namespace kovalix {

// The host's implementation of every group, built together: the files and the search share one
// directory index and one device-error notification. The host has no expanded-memory manager, so
// the name of its device "EMMXXXX0" names no file. The clock is the host's, or one a test hands
// in, so that the files' waits run on it.
struct HostDosServices {
  explicit HostDosServices(ClockServices* testClock = nullptr);
  HostDosServices(const HostDosServices&) = delete;
  HostDosServices& operator=(const HostDosServices&) = delete;

  // The bundle that the program is handed.
  [[nodiscard]] DosServices Services() {
    return DosServices{console, files, search, memory, expandedMemory, clock, deviceErrors};
  }

  DeviceErrorNotification deviceErrors;
  HostExpandedMemory expandedMemory;
  HostClock hostClock;
  ClockServices& clock;
  DirectoryIndex index;
  HostConsole console;
  HostFiles files;
  HostSearch search;
  HostMemory memory;
};

// The DOS command tail rebuilt from the program's arguments: argv[1], argv[2], ... joined with
// one blank each.
[[nodiscard]] std::string BuildCommandTail(int argc, const char* const* argv);

}  // namespace kovalix
