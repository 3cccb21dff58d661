#pragma once

// The bundle of every service group the program is handed, so that a test can hand it groups of its
// own.

#include "platform/dos/clock_services.h"
#include "platform/dos/console_services.h"
#include "platform/dos/device_error.h"
#include "platform/dos/expanded_memory_services.h"
#include "platform/dos/file_services.h"
#include "platform/dos/memory_services.h"
#include "platform/dos/search_services.h"

namespace kovalix {

// Every service the program takes from DOS, the video BIOS and the expanded-memory manager, by
// group. main builds it from the host's implementations and hands it down; the program reaches
// no service any other way, so a test can hand down a group of its own (one that fails chosen
// calls, or records the console) in place of the host's.
struct DosServices {
  ConsoleServices& console;
  FileServices& files;
  SearchServices& search;
  MemoryServices& memory;
  ExpandedMemoryServices& expandedMemory;
  ClockServices& clock;
  DeviceErrorNotification& deviceErrors;
};

}  // namespace kovalix
