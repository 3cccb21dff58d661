// The pool's bookkeeping: blocks by segment, first fit between them, and the program's own block
// growing and shrinking at the pool's start.
#include "platform/conventional_memory.h"

#include <algorithm>
#include <new>

namespace kovalix {

// Gives paragraphs back to the pool by lowering its start. The clamp stops start_ at
// kLowestSegment and keeps the unsigned subtraction from wrapping.
void ConventionalMemoryPool::Release(std::uint32_t paragraphs) {
  start_ -= std::min(paragraphs, start_ - kLowestSegment);
}

// Only the gap directly above start_ counts, however large the holes between later blocks. With
// start_ at 100 and the lowest block at 150, a request for 60 is refused with 50 and start_ stays
// put.
std::expected<void, MemoryRefusal> ConventionalMemoryPool::Reclaim(std::uint32_t paragraphs) {
  const std::uint32_t adjoining = (blocks_.empty() ? kEndSegment : blocks_.begin()->first) - start_;
  if (paragraphs > adjoining) {
    return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, static_cast<std::uint16_t>(adjoining)});
  }
  start_ += paragraphs;
  return {};
}

ConventionalMemoryPool::Bytes ConventionalMemoryPool::PageAlignedBytes(std::size_t size) {
  // Rounded up because aligned_alloc wants a multiple of the alignment; a size of zero still gets
  // one page.
  const std::size_t pages = (size + kHostPageSize - 1) / kHostPageSize;
  auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(kHostPageSize, std::max<std::size_t>(pages, 1) * kHostPageSize));
  if (bytes == nullptr) throw std::bad_alloc();
  return Bytes(bytes);
}

std::expected<Segment, MemoryRefusal> ConventionalMemoryPool::Allocate(std::uint16_t paragraphs) {
  std::uint32_t runStart = start_;
  for (auto it = blocks_.begin();; ++it) {
    // At end() the run is the tail up to kEndSegment, so it is tried before the loop gives up.
    const std::uint32_t runEnd = it == blocks_.end() ? kEndSegment : it->first;
    if (runEnd - runStart >= Occupied(paragraphs)) {
      blocks_.emplace(runStart, Block{paragraphs, PageAlignedBytes(std::size_t{paragraphs} * kParagraphSize)});
      return static_cast<Segment>(runStart);
    }
    if (it == blocks_.end()) break;
    runStart = it->first + Occupied(it->second.paragraphs);
  }
  return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, LargestFreeBlock()});
}

// Takes only a block's exact first segment. Free space is just the gaps between blocks, so
// neighbouring holes merge without further work.
DosStatus ConventionalMemoryPool::Free(Segment segment) {
  if (blocks_.erase(segment) == 0) return std::unexpected(DosError::InvalidBlock);
  return {};
}

std::span<std::uint8_t> ConventionalMemoryPool::BlockAt(Segment segment) {
  const auto it = blocks_.find(segment);
  if (it == blocks_.end()) return {};
  return {it->second.bytes.get(), std::size_t{it->second.paragraphs} * kParagraphSize};
}

std::uint16_t ConventionalMemoryPool::LargestFreeBlock() const {
  std::uint32_t largest = 0;
  std::uint32_t runStart = start_;
  for (const auto& [segment, block] : blocks_) {
    largest = std::max(largest, segment - runStart);
    runStart = segment + Occupied(block.paragraphs);
  }
  // The loop measures only gaps below a block; the tail, or the whole pool when no block exists,
  // is added here.
  return static_cast<std::uint16_t>(std::max(largest, kEndSegment - runStart));
}

}  // namespace kovalix
