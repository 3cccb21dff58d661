#pragma once

// The file presence test: whether anything in a directory matches a path, as the presence survey
// asks.

#include <string>

#include "fileutil/utility_result.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

// Does at least one directory entry, of any attribute, match the path? The path's characters up
// to its first NUL are the search pattern. result: 0 on a match; 256 + n when the search failed
// with DOS error n; a device error number when one was recorded during a search that succeeded.
void TestFilePresence(const DosServices& dos, const std::string& path, UtilityResult& result);

}  // namespace kovalix
