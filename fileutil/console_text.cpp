// Console text: one print-string call.
#include "fileutil/console_text.h"

namespace kovalix {

void WriteConsoleText(ConsoleServices& console, const std::string& text) { console.PrintString(text); }

}  // namespace kovalix
