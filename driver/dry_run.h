#pragma once

#include <string>
#include <string_view>

#include "platform/dos_services.h"

namespace kovalix {

// The plan of the run that the DOS command tail would start: the command line split and the
// listing loaded and surveyed as a run does, then what the run would do with each listing line.
// Nothing is created, copied, deleted or written, and nothing goes to the console: the caller
// writes the plan where it belongs.
[[nodiscard]] std::string DryRunPlan(const DosServices& dos, std::string_view commandTail);

}  // namespace kovalix
