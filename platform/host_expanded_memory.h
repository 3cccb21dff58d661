#pragma once

#include "platform/expanded_memory_services.h"

namespace kovalix {

// The host has no expanded-memory manager: its device never opens, and nothing answers the
// manager's calls, which report a function the manager does not know.
class HostExpandedMemory final : public ExpandedMemoryServices {
 public:
  KOVALIX_EXPANDED_MEMORY_CALLS(KOVALIX_DECLARE_OVERRIDE_CALL, KOVALIX_DECLARE_OVERRIDE_ACTION)
};

}  // namespace kovalix
