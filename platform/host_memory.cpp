/*
 * Forwards DOS memory calls to two backends: a conventional memory pool, which is used without a
 * null check and so must be present, and an expanded memory manager, which may be absent. Both
 * hand out memory that MemoryAt turns into host bytes, so it alone consults the two.
 */
#include "platform/conventional_memory.h"
#include "platform/expanded_memory_simulator.h"
#include "platform/host_dos_services.h"

namespace kovalix {

// The pool starts empty, so AllocateMemory depends on this call having handed paragraphs over
// first; ReclaimProgramMemory goes the other way and can be refused.
void HostDosServices::ReleaseProgramMemory(std::uint32_t paragraphs) { memory_->Release(paragraphs); }

std::expected<void, MemoryRefusal> HostDosServices::ReclaimProgramMemory(std::uint32_t paragraphs) {
  return memory_->Reclaim(paragraphs);
}

// The 16-bit count caps one request at 65535 paragraphs of 16 bytes, 1048560 bytes; release and
// reclaim take 32 bits.
std::expected<Segment, MemoryRefusal> HostDosServices::AllocateMemory(std::uint16_t paragraphs) {
  return memory_->Allocate(paragraphs);
}

DosStatus HostDosServices::FreeMemory(Segment segment) { return memory_->Free(segment); }

std::span<std::uint8_t> HostDosServices::MemoryAt(Segment segment) {
  // The page frame is no block of the pool, so its segment must be caught before the pool lookup.
  // Without a manager the same segment goes to the pool like any other, which gives an empty span
  // unless a block was allocated there.
  if (expanded_ != nullptr && segment == ExpandedMemorySimulator::kPageFrameSegment) return expanded_->PageFrame();
  return memory_->BlockAt(segment);
}

// Without a manager nothing answers the expanded-memory calls; they report a function the
// manager does not know. Callers look for the device "EMMXXXX0" first and never get here.
ExpandedMemoryReply HostDosServices::GetExpandedMemoryVersion() {
  if (expanded_ == nullptr) return {kExpandedMemoryUndefinedFunction, 0};
  return expanded_->GetVersion();
}

ExpandedMemoryReply HostDosServices::GetUnallocatedPageCount() {
  // The 0 here is no page count; only the status tells a missing manager from one with no pages
  // left.
  if (expanded_ == nullptr) return {kExpandedMemoryUndefinedFunction, 0};
  return expanded_->GetUnallocatedPageCount();
}

ExpandedMemoryReply HostDosServices::AllocatePages(std::uint16_t count) {
  if (expanded_ == nullptr) return {kExpandedMemoryUndefinedFunction, 0};
  return expanded_->AllocatePages(count);
}

ExpandedMemoryReply HostDosServices::GetPageFrame() {
  if (expanded_ == nullptr) return {kExpandedMemoryUndefinedFunction, 0};
  return expanded_->GetPageFrame();
}

// Mapping and releasing yield a bare status byte, so the missing manager is reported without an
// accompanying value.
std::uint8_t HostDosServices::MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) {
  if (expanded_ == nullptr) return kExpandedMemoryUndefinedFunction;
  return expanded_->MapPage(physicalPage, logicalPage, handle);
}

std::uint8_t HostDosServices::ReleasePages(std::uint16_t handle) {
  if (expanded_ == nullptr) return kExpandedMemoryUndefinedFunction;
  return expanded_->ReleasePages(handle);
}

}  // namespace kovalix
