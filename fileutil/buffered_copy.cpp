#include "fileutil/buffered_copy.h"

namespace kovalix {

void CopyFileBuffered(const std::int16_t&, const std::string&, const std::string&, UtilityResult& result) {
  result = PlatformFailure(DosError::InvalidFunction);
}

}  // namespace kovalix
