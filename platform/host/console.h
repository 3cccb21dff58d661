#pragma once

// The console services on the host: text to standard output, and screen control only where standard
// output is a terminal.

#include <cstdint>
#include <string_view>

#include "platform/dos/console_services.h"

namespace kovalix {

// The console on a POSIX host: standard output, and the terminal on it as the display.
class HostConsole final : public ConsoleServices {
 public:
  // Readies the process's standard streams for the console: see host_console.cpp.
  HostConsole();

  void PrintString(std::string_view text) override;
  void WriteConsoleByte(std::uint8_t byte) override;
  void ClearDisplay() override;
  void PlaceDisplayCursor(int row, int column) override;
  void WriteDisplayText(std::string_view text) override;

 private:
  // True when standard output is a terminal, which then is the display.
  [[nodiscard]] static bool HasDisplay();
};

}  // namespace kovalix
