#include "fileutil/console_text.h"

#include "platform/dos_services.h"

namespace kovalix {

void WriteConsoleText(const std::string& text) { Dos().PrintString(text); }

}  // namespace kovalix
