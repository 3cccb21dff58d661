#pragma once

// The Linux tool's own texts, with LF line ends; none of them is part of the DOS console.

#include <string>
#include <string_view>

#include "driver/tool_options.h"

namespace kovalix {

// The usage for --help: what the program does, its arguments, its options, the drive mapping and
// where the manual page is.
[[nodiscard]] std::string HelpText();

// Name, version and licence for --version.
[[nodiscard]] std::string VersionText();

// The one line on standard error for an option the tool does not know, one without a value it
// takes, or one among the DOS arguments.
[[nodiscard]] std::string OptionErrorText(const ToolOptionsError& error);

// The one line on standard error for a log that cannot be opened, with the host's words for why.
[[nodiscard]] std::string LogOpenFailureText(std::string_view path, std::string_view reason);

// The one line on standard error for a log that is one of the run's files: what it is.
[[nodiscard]] std::string LogRefusalText(std::string_view path, std::string_view what);

// The one line on standard error after a run whose log could not be written to, from the failed
// write on.
[[nodiscard]] std::string LogWriteFailureText(std::string_view path, std::string_view reason);

// The one line on standard error for a journal that cannot be opened, with the host's words for
// why, or that is refused as one of the run's own files (what is says which).
[[nodiscard]] std::string JournalOpenFailureText(std::string_view path, std::string_view reason);
[[nodiscard]] std::string JournalRefusalText(std::string_view path, std::string_view what);

// The one line on standard error for --undo given DOS arguments, or another option it does not
// take, or a journal to take back from that is missing or cannot be read.
[[nodiscard]] std::string UndoUsageText(std::string_view what);
[[nodiscard]] std::string UndoJournalFailureText(std::string_view path, std::string_view reason);

// The one line on standard error after a run that stopped because its journal could not be
// written to.
[[nodiscard]] std::string JournalWriteFailureText(std::string_view path, std::string_view reason);

}  // namespace kovalix
