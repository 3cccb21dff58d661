#pragma once

// The screen control a run uses (clearing the display, placing its cursor, the bell), over the
// console services.

#include "platform/dos/console_services.h"

namespace kovalix {

// Blanks the display and puts its cursor at row 1, column 1. Without a display (standard output
// redirected) nothing is written anywhere.
void ClearScreen(ConsoleServices& console);

// Moves the display's cursor to the 1-based row and column; text written afterwards starts there.
// Without a display nothing is written anywhere.
void PlaceCursor(ConsoleServices& console, int row, int column);

// Writes the bell, the single byte 7, to standard output.
void SoundBell(ConsoleServices& console);

}  // namespace kovalix
