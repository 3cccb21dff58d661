#pragma once

#include <string>

#include "platform/console_services.h"

namespace kovalix {

// Writes the text to standard output up to, not including, its first "$"; adds nothing.
void WriteConsoleText(ConsoleServices& console, const std::string& text);

}  // namespace kovalix
