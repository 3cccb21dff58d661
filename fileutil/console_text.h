#pragma once

// Console text as the DOS program wrote it: the text goes to standard output up to its first "$".

#include <string>

#include "platform/dos/console_services.h"

namespace kovalix {

// Writes the text to standard output up to, not including, its first "$"; adds nothing.
void WriteConsoleText(ConsoleServices& console, const std::string& text);

}  // namespace kovalix
