// The memory services on the host: each call hands on to the pool.
#include "platform/host/memory.h"

namespace kovalix {

void HostMemory::ReleaseProgramMemory(std::uint32_t paragraphs) { pool_.Release(paragraphs); }

MemoryStatus HostMemory::ReclaimProgramMemory(std::uint32_t paragraphs) { return pool_.Reclaim(paragraphs); }

MemoryGrant HostMemory::AllocateMemory(std::uint16_t paragraphs) { return pool_.Allocate(paragraphs); }

DosStatus HostMemory::FreeMemory(Segment segment) { return pool_.Free(segment); }

std::span<std::uint8_t> HostMemory::MemoryAt(Segment segment) { return pool_.BlockAt(segment); }

}  // namespace kovalix
