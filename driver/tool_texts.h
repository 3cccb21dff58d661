#pragma once

#include <string>
#include <string_view>

namespace kovalix {

// The Linux tool's own texts, with LF line ends; none of them is part of the DOS console.

// The usage for --help: what the program does, its arguments, its options, the drive mapping and
// where the manual page is.
[[nodiscard]] std::string HelpText();

// Name, version and licence for --version.
[[nodiscard]] std::string VersionText();

// The one line on standard error for an option the tool does not know.
[[nodiscard]] std::string UnknownOptionText(std::string_view option);

}  // namespace kovalix
