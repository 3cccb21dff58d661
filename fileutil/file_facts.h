#pragma once

// The file facts routine: one step of a directory search, and the attribute, time, date, size and
// name of what it matched.

#include <cstdint>
#include <string>

#include "fileutil/utility_result.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

// The selectors of a facts query.
inline constexpr std::int16_t kFactsFindFirst = 1;
inline constexpr std::int16_t kFactsFindNext = 2;

// One step of a directory search (selector 1 find first on path, 2 find next) and the facts of
// its match: attribute, time text (characters 1-2, 4-5, 7-8), date text (likewise), size and the
// 13 name characters. Outputs are written only on success. result: 0 success; 511 for another
// selector; the number of a device error recorded during the search, whether the search then
// failed or not; otherwise 256 + n when it failed with DOS error n.
void QueryFileFacts(const DosServices& dos, std::int16_t& attribute, std::string& timeText, std::string& dateText,
                    std::int32_t& size, const std::string& path, std::string& nameBuffer, const std::int16_t& selector,
                    UtilityResult& result);

// QueryFileFacts with selector 1, for a path that names one file, which hands back in snapshot as
// well the snapshot of the file it found (SearchServices::FindFile); snapshot is the search's
// error where the query failed.
void QueryFileFactsOfFile(const DosServices& dos, std::int16_t& attribute, std::string& timeText, std::string& dateText,
                          std::int32_t& size, const std::string& path, std::string& nameBuffer,
                          DosResult<FileSnapshot>& snapshot, UtilityResult& result);

}  // namespace kovalix
