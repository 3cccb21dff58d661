// Placeholder bodies until the memory pool and the expanded-memory simulator land.
#include "platform/conventional_memory.h"
#include "platform/expanded_memory_simulator.h"
#include "platform/host_dos_services.h"

namespace kovalix {

void HostDosServices::ReleaseProgramMemory(std::uint32_t) {}
std::expected<void, MemoryRefusal> HostDosServices::ReclaimProgramMemory(std::uint32_t) { return {}; }
std::expected<Segment, MemoryRefusal> HostDosServices::AllocateMemory(std::uint16_t) { return std::unexpected(MemoryRefusal{}); }
DosStatus HostDosServices::FreeMemory(Segment) { return std::unexpected(DosError::InvalidBlock); }
std::span<std::uint8_t> HostDosServices::MemoryAt(Segment) { return {}; }
ExpandedMemoryReply HostDosServices::GetExpandedMemoryVersion() { return {0x84, 0}; }
ExpandedMemoryReply HostDosServices::GetUnallocatedPageCount() { return {0x84, 0}; }
ExpandedMemoryReply HostDosServices::AllocatePages(std::uint16_t) { return {0x84, 0}; }
ExpandedMemoryReply HostDosServices::GetPageFrame() { return {0x84, 0}; }
std::uint8_t HostDosServices::MapPage(std::uint8_t, std::uint16_t, std::uint16_t) { return 0x84; }
std::uint8_t HostDosServices::ReleasePages(std::uint16_t) { return 0x84; }

}  // namespace kovalix
