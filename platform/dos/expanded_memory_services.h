#pragma once

// The expanded-memory manager's functions, as the program calls them.

#include <cstdint>
#include <span>

#include "platform/dos/dos_types.h"

namespace kovalix {

// The expanded-memory manager, present when its device "EMMXXXX0" can be opened; the file
// services open that device only while Installed() says so. Each function answers a status byte
// (kExpandedMemorySuccess or one of the errors below), with a value where it gives one.
class ExpandedMemoryServices {
 public:
  virtual ~ExpandedMemoryServices() = default;

  // True when a manager is there to answer.
  [[nodiscard]] virtual bool Installed() = 0;

  // The manager's version in binary-coded decimal (0x40 for 4.0).
  [[nodiscard]] virtual ExpandedMemoryReply GetExpandedMemoryVersion() = 0;

  // The number of 16,384-byte pages not yet allocated.
  [[nodiscard]] virtual ExpandedMemoryReply GetUnallocatedPageCount() = 0;

  // Allocates count pages, logical pages 0 to count - 1, and gives the handle that owns them.
  [[nodiscard]] virtual ExpandedMemoryReply AllocatePages(std::uint16_t count) = 0;

  // The segment of the page frame, where the four physical pages lie one after another.
  [[nodiscard]] virtual ExpandedMemoryReply GetPageFrame() = 0;

  // Maps the handle's logical page at the physical page of the frame.
  [[nodiscard]] virtual std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage,
                                             std::uint16_t handle) = 0;

  // Gives back the handle and every page it owns.
  [[nodiscard]] virtual std::uint8_t ReleasePages(std::uint16_t handle) = 0;

  // The bytes of the four-page frame at that segment; empty for any other segment.
  [[nodiscard]] virtual std::span<std::uint8_t> PageFrameAt(Segment segment) = 0;
};

// Status bytes, numbered as expanded-memory managers number them.
inline constexpr std::uint8_t kExpandedMemorySuccess = 0x00;
inline constexpr std::uint8_t kExpandedMemoryInternalError = 0x80;
inline constexpr std::uint8_t kExpandedMemoryInvalidHandle = 0x83;
inline constexpr std::uint8_t kExpandedMemoryUndefinedFunction = 0x84;
inline constexpr std::uint8_t kExpandedMemoryMoreThanTotalPages = 0x87;
inline constexpr std::uint8_t kExpandedMemoryMoreThanFreePages = 0x88;
inline constexpr std::uint8_t kExpandedMemoryZeroPages = 0x89;
inline constexpr std::uint8_t kExpandedMemoryLogicalPageOutOfRange = 0x8A;
inline constexpr std::uint8_t kExpandedMemoryPhysicalPageOutOfRange = 0x8B;

}  // namespace kovalix
