#pragma once

#include <string_view>

#include "platform/dos_services.h"

namespace kovalix {

// One whole import run on the given DOS command tail with these services, from the start-up to
// the end of the run. Gives the exit code, which is 0 on every path.
[[nodiscard]] int RunImport(const DosServices& dos, std::string_view commandTail);

}  // namespace kovalix
