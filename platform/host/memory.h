#pragma once

// The memory services on the host: conventional memory from a simulated pool.

#include <cstdint>
#include <span>

#include "platform/dos/conventional_memory.h"
#include "platform/dos/memory_services.h"

namespace kovalix {

// Conventional memory, simulated by a pool of real memory (see ConventionalMemoryPool).
class HostMemory final : public MemoryServices {
 public:
  void ReleaseProgramMemory(std::uint32_t paragraphs) override;
  [[nodiscard]] MemoryStatus ReclaimProgramMemory(std::uint32_t paragraphs) override;
  [[nodiscard]] MemoryGrant AllocateMemory(std::uint16_t paragraphs) override;
  [[nodiscard]] DosStatus FreeMemory(Segment segment) override;
  [[nodiscard]] std::span<std::uint8_t> MemoryAt(Segment segment) override;

 private:
  ConventionalMemoryPool pool_;
};

}  // namespace kovalix
