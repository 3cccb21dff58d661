#pragma once

#include <string_view>

namespace kovalix {

// One whole import run on the given DOS command tail, from the start-up to the end of the run.
// Gives the exit code, which is 0 on every path.
[[nodiscard]] int RunImport(std::string_view commandTail);

}  // namespace kovalix
