// The pool's bookkeeping: blocks by segment, first fit between them, and the program's own block
// growing and shrinking at the pool's start.
#include "platform/dos/conventional_memory.h"

#include <algorithm>
#include <new>
#include <utility>

namespace kovalix {

void ConventionalMemoryPool::Release(std::uint32_t paragraphs) {
  start_ -= std::min(paragraphs, start_ - kLowestSegment);
}

std::expected<void, MemoryRefusal> ConventionalMemoryPool::Reclaim(std::uint32_t paragraphs) {
  const std::uint32_t adjoining = (blocks_.empty() ? kEndSegment : blocks_.begin()->first) - start_;
  if (paragraphs > adjoining) {
    return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, static_cast<std::uint16_t>(adjoining)});
  }
  start_ += paragraphs;
  return {};
}

ConventionalMemoryPool::Bytes ConventionalMemoryPool::PageAlignedBytes(std::size_t size, std::size_t& capacity) {
  if (spare_ && spareCapacity_ >= size) {
    capacity = std::exchange(spareCapacity_, 0);
    return std::move(spare_);
  }
  const std::size_t pages = std::max<std::size_t>((size + kHostPageSize - 1) / kHostPageSize, 1);
  auto* bytes = static_cast<std::uint8_t*>(std::aligned_alloc(kHostPageSize, pages * kHostPageSize));
  if (bytes == nullptr) throw std::bad_alloc();
  capacity = pages * kHostPageSize;
  return Bytes(bytes);
}

std::expected<Segment, MemoryRefusal> ConventionalMemoryPool::Allocate(std::uint16_t paragraphs) {
  std::uint32_t runStart = start_;
  for (auto it = blocks_.begin();; ++it) {
    const std::uint32_t runEnd = it == blocks_.end() ? kEndSegment : it->first;
    if (runEnd - runStart >= Occupied(paragraphs)) {
      std::size_t capacity = 0;
      Bytes bytes = PageAlignedBytes(std::size_t{paragraphs} * kParagraphSize, capacity);
      blocks_.emplace(runStart, Block{paragraphs, std::move(bytes), capacity});
      return static_cast<Segment>(runStart);
    }
    if (it == blocks_.end()) break;
    runStart = it->first + Occupied(it->second.paragraphs);
  }
  return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, LargestFreeBlock()});
}

DosStatus ConventionalMemoryPool::Free(Segment segment) {
  const auto it = blocks_.find(segment);
  if (it == blocks_.end()) return std::unexpected(DosError::InvalidBlock);
  spare_ = std::move(it->second.bytes);
  spareCapacity_ = it->second.capacity;
  blocks_.erase(it);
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
  return static_cast<std::uint16_t>(std::max(largest, kEndSegment - runStart));
}

}  // namespace kovalix
