#pragma once

// The command line of a run: the DOS command tail read into the five run arguments, each failure a
// RunError located in the command line.

#include <string>
#include <string_view>

#include "driver/run_state.h"

namespace kovalix {

// Words that locate a failure of the command line in the standard error report.
inline constexpr std::string_view kCommandLineStep = "command line";

// The command line as the program reads it from the DOS command tail: from the first byte that is
// not a blank (a tab is an ordinary byte) to just before the first CR or NUL, a to z upper-cased,
// blanks at the end kept. A tail of nothing but blanks gives the empty text.
[[nodiscard]] std::string CommandText(std::string_view commandTail);

// Splits a non-empty command text into the run arguments: FILEAREA is its last three characters;
// INPUTDIR, OUTPUTDIR, READMASTER and DESCLEN are taken in turn from the rest, each ending at the
// next single blank; whatever follows DESCLEN's blank is dropped. Raises RunError 5 when the text
// is shorter than three characters or the rest holds fewer than four blanks.
[[nodiscard]] RunArguments SplitCommandText(std::string_view commandText);

// Brings DESCLEN into 40 to 46: a text reading below 40 becomes "40", above 46 becomes "46", any
// other is kept as typed. Raises RunError 6 when the text reads as a number too large.
void CheckDescriptionLength(RunArguments& arguments);

// The run arguments of a non-empty command text, split and with DESCLEN checked, or the RunError
// of either step.
[[nodiscard]] RunArguments ReadRunArguments(std::string_view commandText);

// The command text that reads as these arguments again: the first four, each with one blank after
// it, then FILEAREA.
[[nodiscard]] std::string DosArgumentsText(const RunArguments& arguments);

}  // namespace kovalix
