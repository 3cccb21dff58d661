#pragma once

// The conventional memory the program takes from DOS: its own block and the blocks it allocates.

#include <cstdint>
#include <span>

#include "platform/dos/dos_types.h"

namespace kovalix {

// Conventional memory: a pool of paragraphs, empty until the program hands memory back.
class MemoryServices {
 public:
  virtual ~MemoryServices() = default;

  // Shrinks the program's own block by this many paragraphs, which join the pool.
  virtual void ReleaseProgramMemory(std::uint32_t paragraphs) = 0;

  // Grows the program's own block by this many paragraphs back out of the pool; refused, with the
  // largest amount on offer, when the free paragraphs beside the block are too few.
  [[nodiscard]] virtual MemoryStatus ReclaimProgramMemory(std::uint32_t paragraphs) = 0;

  // Allocates a block of this many paragraphs and gives its segment; refused with
  // InsufficientMemory and the largest free block when there is none so large.
  [[nodiscard]] virtual MemoryGrant AllocateMemory(std::uint16_t paragraphs) = 0;

  // Gives back the block that starts at this segment; InvalidBlock for any other segment.
  [[nodiscard]] virtual DosStatus FreeMemory(Segment segment) = 0;

  // The bytes of an allocated block; empty for any other segment.
  [[nodiscard]] virtual std::span<std::uint8_t> MemoryAt(Segment segment) = 0;
};

}  // namespace kovalix
