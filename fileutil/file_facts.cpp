#include "fileutil/file_facts.h"

namespace kovalix {

void QueryFileFacts(std::int16_t&, std::string&, std::string&, std::int32_t&, const std::string&, std::string&,
                    const std::int16_t&, UtilityResult& result) {
  result = PlatformFailure(DosError::InvalidFunction);
}

}  // namespace kovalix
