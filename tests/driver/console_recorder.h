#pragma once

#include <string>

#include "platform/forwarding_dos_services.h"

namespace kovalix::testing {

// Puts itself in force and records, in order, the text written to standard output and the
// display actions, which a redirected host run cannot show: "[CLEAR]" and "[CURSOR r,c]".
class ConsoleRecorder : public ForwardingDosServices {
 public:
  ConsoleRecorder() : ForwardingDosServices(Dos()) { UseDosServices(this); }
  ~ConsoleRecorder() override { UseDosServices(nullptr); }
  ConsoleRecorder(const ConsoleRecorder&) = delete;
  ConsoleRecorder& operator=(const ConsoleRecorder&) = delete;

  void PrintString(std::string_view text) override { log += text.substr(0, text.find('$')); }
  void WriteConsoleByte(std::uint8_t byte) override { log += static_cast<char>(byte); }
  void ClearDisplay() override { log += "[CLEAR]"; }
  void PlaceDisplayCursor(int row, int column) override {
    log += "[CURSOR " + std::to_string(row) + "," + std::to_string(column) + "]";
  }

  std::string log;
};

}  // namespace kovalix::testing
