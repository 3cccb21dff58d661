#include "driver/console_control.h"

#include "platform/dos_services.h"

namespace kovalix {

void ClearScreen() { Dos().ClearDisplay(); }

void PlaceCursor(int row, int column) { Dos().PlaceDisplayCursor(row, column); }

void SoundBell() { Dos().WriteConsoleByte(7); }

}  // namespace kovalix
