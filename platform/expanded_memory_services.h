#pragma once

#include <cstdint>
#include <span>

#include "platform/dos_types.h"
#include "platform/service_calls.h"

namespace kovalix {

// The expanded-memory manager, present when its device "EMMXXXX0" can be opened; the file
// services open that device only while Installed() says so.
#define KOVALIX_EXPANDED_MEMORY_CALLS(CALL, ACTION)                                                       \
  CALL(bool, Installed, (), ())                                                                           \
  CALL(ExpandedMemoryReply, GetExpandedMemoryVersion, (), ())                                             \
  CALL(ExpandedMemoryReply, GetUnallocatedPageCount, (), ())                                              \
  CALL(ExpandedMemoryReply, AllocatePages, (std::uint16_t count), (count))                                \
  CALL(ExpandedMemoryReply, GetPageFrame, (), ())                                                         \
  CALL(std::uint8_t, MapPage, (std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle), \
       (physicalPage, logicalPage, handle))                                                               \
  CALL(std::uint8_t, ReleasePages, (std::uint16_t handle), (handle))                                      \
  /* The bytes of the four-page frame at that segment; empty for any other segment. */                    \
  CALL(std::span<std::uint8_t>, PageFrameAt, (Segment segment), (segment))

class ExpandedMemoryServices {
 public:
  virtual ~ExpandedMemoryServices() = default;
  KOVALIX_EXPANDED_MEMORY_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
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
