#pragma once

#include "platform/conventional_memory.h"
#include "platform/memory_services.h"

namespace kovalix {

// Conventional memory, simulated by a pool of real memory (see ConventionalMemoryPool).
class HostMemory final : public MemoryServices {
 public:
  KOVALIX_MEMORY_CALLS(KOVALIX_DECLARE_OVERRIDE_CALL, KOVALIX_DECLARE_OVERRIDE_ACTION)

 private:
  ConventionalMemoryPool pool_;
};

}  // namespace kovalix
