#pragma once

// The check a path passes before any file service is asked about it: the device names and
// characters that give a run error of their own.

#include <optional>
#include <string_view>

#include "driver/run_error.h"

namespace kovalix {

// What a path is checked for: a file to be opened may not hold the wildcards "*" and "?" either.
enum class PathUse : std::uint8_t { Open, Delete };

// The run error a path gives before the platform is asked about it, if any: 68 when it begins
// with a device name and a colon (KYBD:, SCRN:, CONS:, COM1:, COM2:, LPT1:, LPT2:, LPT3:, PIPE:),
// 64 when it is too long or holds a character file names cannot hold (a control character, one
// of "+,;<=>[]| and the double quote, a colon other than the one after a drive letter at its
// start, and for an open "*" or "?").
[[nodiscard]] std::optional<RunErrorNumber> FileNameFault(std::string_view path, PathUse use);

}  // namespace kovalix
