#pragma once

// The words for why the move pass left a source before its copy, for the plan and the log alike.

#include <string>

#include "driver/entry_outcome.h"

namespace kovalix {

// Why the move pass left the outcome's source in INPUTDIR before its copy ("another program has it
// open for writing", "it changed less than 60 seconds ago", ...); empty when it did not.
[[nodiscard]] std::string LeftSourceText(const EntryOutcome& outcome);

}  // namespace kovalix
