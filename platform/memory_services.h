#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_types.h"
#include "platform/service_calls.h"

namespace kovalix {

// Conventional memory: a pool of paragraphs, empty until the program hands memory back.
#define KOVALIX_MEMORY_CALLS(CALL, ACTION)                                                     \
  ACTION(ReleaseProgramMemory, (std::uint32_t paragraphs), (paragraphs))                       \
  CALL(MemoryStatus, ReclaimProgramMemory, (std::uint32_t paragraphs), (paragraphs))           \
  CALL(MemoryGrant, AllocateMemory, (std::uint16_t paragraphs), (paragraphs))                  \
  CALL(DosStatus, FreeMemory, (Segment segment), (segment))                                    \
  /* The bytes of an allocated block; empty for any other segment. */                          \
  CALL(std::span<std::uint8_t>, MemoryAt, (Segment segment), (segment))

class MemoryServices {
 public:
  virtual ~MemoryServices() = default;
  KOVALIX_MEMORY_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
};

}  // namespace kovalix
