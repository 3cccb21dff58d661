#pragma once

#include "platform/console_services.h"

namespace kovalix {

// The console on a POSIX host: standard output, and the terminal on it as the display.
class HostConsole final : public ConsoleServices {
 public:
  // Readies the process's standard streams for the console: see host_console.cpp.
  HostConsole();

  KOVALIX_CONSOLE_CALLS(KOVALIX_DECLARE_OVERRIDE_CALL, KOVALIX_DECLARE_OVERRIDE_ACTION)
};

}  // namespace kovalix
