#pragma once

#include <cstdint>
#include <string_view>

#include "platform/service_calls.h"

namespace kovalix {

// Console and display: standard output, and the display (the video BIOS) when standard output is
// a terminal.
#define KOVALIX_CONSOLE_CALLS(CALL, ACTION)                                                       \
  /* Print string: writes the bytes of text up to, not including, the first "$" to standard   */ \
  /* output.                                                                                   */ \
  ACTION(PrintString, (std::string_view text), (text))                                           \
  /* Direct console output of one byte to standard output. */                                    \
  ACTION(WriteConsoleByte, (std::uint8_t byte), (byte))                                          \
  /* True when standard output is a terminal, which then is the display. */                      \
  CALL(bool, HasDisplay, (), ())                                                                 \
  ACTION(ClearDisplay, (), ())                                                                   \
  ACTION(PlaceDisplayCursor, (int row, int column), (row, column))                               \
  /* Text written at the display's cursor; with no display it goes to standard error. */         \
  ACTION(WriteDisplayText, (std::string_view text), (text))

class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;
  KOVALIX_CONSOLE_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
};

}  // namespace kovalix
