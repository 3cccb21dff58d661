#pragma once

namespace kovalix {

// Blanks the display and puts its cursor at row 1, column 1. Without a display (standard output
// redirected) nothing is written anywhere.
void ClearScreen();

// Moves the display's cursor to the 1-based row and column; text written afterwards starts there.
// Without a display nothing is written anywhere.
void PlaceCursor(int row, int column);

// Writes the bell, the single byte 7, to standard output.
void SoundBell();

}  // namespace kovalix
