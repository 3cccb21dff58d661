#pragma once

// The expanded-memory services on the host, which has no manager: every call answers as DOS does
// without one.

#include <cstdint>
#include <span>

#include "platform/dos/expanded_memory_services.h"

namespace kovalix {

// The host has no expanded-memory manager: its device never opens, and nothing answers the
// manager's calls, which report a function the manager does not know.
class HostExpandedMemory final : public ExpandedMemoryServices {
 public:
  [[nodiscard]] bool Installed() override;
  [[nodiscard]] ExpandedMemoryReply GetExpandedMemoryVersion() override;
  [[nodiscard]] ExpandedMemoryReply GetUnallocatedPageCount() override;
  [[nodiscard]] ExpandedMemoryReply AllocatePages(std::uint16_t count) override;
  [[nodiscard]] ExpandedMemoryReply GetPageFrame() override;
  [[nodiscard]] std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage,
                                     std::uint16_t handle) override;
  [[nodiscard]] std::uint8_t ReleasePages(std::uint16_t handle) override;
  [[nodiscard]] std::span<std::uint8_t> PageFrameAt(Segment segment) override;
};

}  // namespace kovalix
