// The absent manager: every function undefined, no page frame.
#include "platform/host/expanded_memory.h"

namespace kovalix {

// Keeps no state and ignores its arguments: each call that reports a result gives the
// undefined-function code, with 0 as the value where a reply has one, so that 0 means nothing
// without the code beside it.
bool HostExpandedMemory::Installed() { return false; }

ExpandedMemoryReply HostExpandedMemory::GetExpandedMemoryVersion() { return {kExpandedMemoryUndefinedFunction, 0}; }

ExpandedMemoryReply HostExpandedMemory::GetUnallocatedPageCount() { return {kExpandedMemoryUndefinedFunction, 0}; }

ExpandedMemoryReply HostExpandedMemory::AllocatePages(std::uint16_t) { return {kExpandedMemoryUndefinedFunction, 0}; }

ExpandedMemoryReply HostExpandedMemory::GetPageFrame() { return {kExpandedMemoryUndefinedFunction, 0}; }

std::uint8_t HostExpandedMemory::MapPage(std::uint8_t, std::uint16_t, std::uint16_t) {
  return kExpandedMemoryUndefinedFunction;
}

std::uint8_t HostExpandedMemory::ReleasePages(std::uint16_t) { return kExpandedMemoryUndefinedFunction; }

// The span is empty for every segment, so a caller must check its size before indexing it.
std::span<std::uint8_t> HostExpandedMemory::PageFrameAt(Segment) { return {}; }

}  // namespace kovalix
