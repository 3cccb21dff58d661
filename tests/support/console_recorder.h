#pragma once

// The console that tests read back: a run's console text and display actions as one string, in the
// order the run made them.

#include <string>

#include "platform/dos/dos_services.h"
#include "tests/support/forwarding_services.h"

namespace kovalix::testing {

// A console that records, in order, the text written to standard output and the display actions,
// which a redirected host run cannot show: "[CLEAR]" and "[CURSOR r,c]". Whether there is a
// display, and the text written at it, are the target's.
class ConsoleRecorder : public ForwardingConsole {
 public:
  using ForwardingConsole::ForwardingConsole;

  void PrintString(std::string_view text) override { log += text.substr(0, text.find('$')); }
  void WriteConsoleByte(std::uint8_t byte) override { log += static_cast<char>(byte); }
  void ClearDisplay() override { log += "[CLEAR]"; }
  void PlaceDisplayCursor(int row, int column) override {
    log += "[CURSOR " + std::to_string(row) + "," + std::to_string(column) + "]";
  }

  std::string log;
};

}  // namespace kovalix::testing
