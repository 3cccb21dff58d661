#pragma once

#include <string>

namespace kovalix {

// Writes the text to standard output up to, not including, its first "$"; adds nothing.
void WriteConsoleText(const std::string& text);

}  // namespace kovalix
