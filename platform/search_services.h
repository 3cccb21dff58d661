#pragma once

#include <cstdint>
#include <string_view>

#include "platform/dos_types.h"
#include "platform/service_calls.h"

namespace kovalix {

// Directory search. The area stays the current transfer area until another is set; a find next
// continues the search held in the current transfer area.
#define KOVALIX_SEARCH_CALLS(CALL, ACTION)                                                              \
  ACTION(SetTransferArea, (TransferArea area), (area))                                                  \
  CALL(DosStatus, FindFirst, (std::string_view pattern, std::uint8_t attributeMask), (pattern, attributeMask)) \
  CALL(DosStatus, FindNext, (), ())

class SearchServices {
 public:
  virtual ~SearchServices() = default;
  KOVALIX_SEARCH_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
};

}  // namespace kovalix
