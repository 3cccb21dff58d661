#pragma once

// Conventional memory as DOS hands it out, simulated over real memory: the pool the host's memory
// services allocate from.

#include <cstdint>
#include <cstdlib>
#include <expected>
#include <map>
#include <memory>
#include <span>

#include "platform/dos/dos_types.h"

namespace kovalix {

// The simulated pool of conventional memory: the paragraphs between the end of the program's own
// block and the 640 KiB line. It is empty until the program hands memory back; each allocated
// block is backed by real memory of its size and named by its first segment, as DOS names it.
class ConventionalMemoryPool {
 public:
  // Where the pool ends (the 640 KiB line) and the lowest segment the program's block can shrink
  // to. Every size the pool can reach is thus below 65,535 paragraphs, the request DOS programs
  // make to learn the largest free block.
  static constexpr std::uint32_t kEndSegment = 0xA000;
  static constexpr std::uint32_t kLowestSegment = 0x1000;

  // The program's block shrinks by this many paragraphs, which join the pool; what would go
  // below kLowestSegment is kept by the program.
  void Release(std::uint32_t paragraphs);
  // The program's block grows by this many paragraphs back out of the pool. Only the free
  // paragraphs that adjoin the block can be taken; otherwise the request is refused with their
  // number as the largest amount on offer.
  [[nodiscard]] std::expected<void, MemoryRefusal> Reclaim(std::uint32_t paragraphs);

  // The first free run of this many paragraphs (first fit); refused with InsufficientMemory and
  // the largest free block when there is none. The block's bytes are not cleared.
  [[nodiscard]] std::expected<Segment, MemoryRefusal> Allocate(std::uint16_t paragraphs);
  // Gives back the block that starts at this segment; InvalidBlock for any other segment.
  [[nodiscard]] DosStatus Free(Segment segment);
  // The bytes of the block that starts at this segment; empty for any other segment.
  [[nodiscard]] std::span<std::uint8_t> BlockAt(Segment segment);

  [[nodiscard]] std::uint16_t LargestFreeBlock() const;

 private:
  // A block of no paragraphs still takes one, so that every block has a segment of its own.
  [[nodiscard]] static std::uint32_t Occupied(std::uint16_t paragraphs) { return paragraphs == 0 ? 1 : paragraphs; }

  // A block's bytes start on a page of the host: the kernel copies a read or write from a buffer
  // that starts a few bytes into a page markedly slower.
  static constexpr std::size_t kHostPageSize = 4096;
  struct FreeBytes {
    void operator()(std::uint8_t* bytes) const { std::free(bytes); }
  };
  using Bytes = std::unique_ptr<std::uint8_t[], FreeBytes>;
  // Whole pages of bytes, at least size of them: the spare ones when they are enough.
  [[nodiscard]] Bytes PageAlignedBytes(std::size_t size, std::size_t& capacity);

  struct Block {
    std::uint16_t paragraphs = 0;
    Bytes bytes;
    std::size_t capacity = 0;  // the bytes' whole pages
  };
  // The bytes of the block freed last, kept for the next block they hold: a copy takes its
  // buffer and gives it back for every file.
  Bytes spare_;
  std::size_t spareCapacity_ = 0;

  // Free runs lie between the pool's start, the blocks (ordered by segment) and the pool's end.
  std::uint32_t start_ = kEndSegment;
  std::map<std::uint32_t, Block> blocks_;
};

}  // namespace kovalix
