#pragma once

#include <cstdint>
#include <string>

#include "fileutil/utility_result.h"

namespace kovalix {

// One step of a directory search (selector 1 find first on path, 2 find next) and the facts of
// its match: attribute, time text (characters 1-2, 4-5, 7-8), date text (likewise), size and the
// 13 name characters. Outputs are written only on success. result: 0 success; 511 for another
// selector; a recorded device error number before 256 + n for a failed search.
void QueryFileFacts(std::int16_t& attribute, std::string& timeText, std::string& dateText, std::int32_t& size,
                    const std::string& path, std::string& nameBuffer, const std::int16_t& selector,
                    UtilityResult& result);

}  // namespace kovalix
