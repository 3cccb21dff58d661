#include "fileutil/file_presence.h"

namespace kovalix {

void TestFilePresence(const std::string&, UtilityResult& result) { result = PlatformFailure(DosError::InvalidFunction); }

}  // namespace kovalix
