// Screen control over the console services: each call is one console request.
#include "driver/console_control.h"

namespace kovalix {

void ClearScreen(ConsoleServices& console) { console.ClearDisplay(); }

void PlaceCursor(ConsoleServices& console, int row, int column) { console.PlaceDisplayCursor(row, column); }

void SoundBell(ConsoleServices& console) { console.WriteConsoleByte(7); }

}  // namespace kovalix
