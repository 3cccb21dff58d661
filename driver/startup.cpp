#include "driver/startup.h"

namespace kovalix {

StartUpOutcome StartUp(std::string_view) { return StartUpOutcome::UsageShown; }

}  // namespace kovalix
