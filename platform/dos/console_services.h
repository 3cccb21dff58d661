#pragma once

// The console services the program takes from DOS and the video BIOS.

#include <cstdint>
#include <string_view>

namespace kovalix {

// Console and display: standard output, and the display (the video BIOS) when standard output is
// a terminal.
class ConsoleServices {
 public:
  virtual ~ConsoleServices() = default;

  // Print string: writes the bytes of text up to, not including, the first "$" to standard output.
  virtual void PrintString(std::string_view text) = 0;

  // Direct console output of one byte to standard output.
  virtual void WriteConsoleByte(std::uint8_t byte) = 0;

  // Clears the display and puts its cursor at the top left; with no display, does nothing.
  virtual void ClearDisplay() = 0;

  // Puts the display's cursor at the row and column, counted from 1 at the top left of the DOS
  // screen's 25 rows; with no display, does nothing.
  virtual void PlaceDisplayCursor(int row, int column) = 0;

  // Text written at the display's cursor; with no display it goes to standard error.
  virtual void WriteDisplayText(std::string_view text) = 0;
};

}  // namespace kovalix
