#pragma once

#include <cstdint>
#include <string>

#include "fileutil/utility_result.h"

namespace kovalix {

// Copies the source to the destination (each path up to its first NUL), replacing a file of that
// name and giving the copy the source's date and time. mode 1: conventional memory only; 2:
// expanded memory only; any other: conventional, with expanded preferred when it offers more.
// result: 0 when the whole file was copied; see the routine for every other value.
void CopyFileBuffered(const std::int16_t& mode, const std::string& source, const std::string& destination,
                      UtilityResult& result);

}  // namespace kovalix
