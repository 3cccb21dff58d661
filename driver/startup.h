#pragma once

#include <string_view>

namespace kovalix {

enum class StartUpOutcome { ArgumentsTaken, UsageShown };

// Hands memory back, clears the screen, shows the banner and takes the run arguments from the
// command tail; a blank command line shows the usage text instead.
[[nodiscard]] StartUpOutcome StartUp(std::string_view commandTail);

}  // namespace kovalix
