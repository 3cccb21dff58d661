#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "platform/dos_services.h"

namespace kovalix {

// The functions of an expanded-memory manager, for choosing which of them fail.
enum class ExpandedMemoryFunction : std::uint8_t {
  GetVersion,
  GetUnallocatedPageCount,
  AllocatePages,
  GetPageFrame,
  MapPage,
  ReleasePages,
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

// A simulated expanded-memory manager for tests; the program itself never installs one. It
// offers a number of 16,384-byte pages held in real memory and a page frame of four physical
// pages at kPageFrameSegment. Mapping a page copies it into the frame and copies out the page it
// replaces, so what was written through the frame is there again when the page is mapped back.
// A logical page lies at one physical page at a time: mapping it at another moves it there.
class ExpandedMemorySimulator {
 public:
  // Above conventional memory, where page frames usually lie.
  static constexpr Segment kPageFrameSegment = 0xE000;

  // version: the version byte in binary-coded decimal (0x32 for 3.2). failures: functions that
  // answer the given status and do nothing else. A failing GetVersion still reports the version.
  // By default a version 4.0 manager with 32 free pages (512 KiB) that never fails.
  explicit ExpandedMemorySimulator(std::uint8_t version = 0x40, std::uint16_t freePages = 32,
                                   std::map<ExpandedMemoryFunction, std::uint8_t> failures = {});

  [[nodiscard]] ExpandedMemoryReply GetVersion();
  [[nodiscard]] ExpandedMemoryReply GetUnallocatedPageCount();
  // value: the handle that owns the pages, logical pages 0 to count - 1.
  [[nodiscard]] ExpandedMemoryReply AllocatePages(std::uint16_t count);
  [[nodiscard]] ExpandedMemoryReply GetPageFrame();
  [[nodiscard]] std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle);
  [[nodiscard]] std::uint8_t ReleasePages(std::uint16_t handle);

  // The four physical pages, one after another.
  [[nodiscard]] std::span<std::uint8_t> PageFrame() { return frame_; }

 private:
  struct MappedPage {
    std::uint16_t handle = 0;
    std::uint16_t logicalPage = 0;
  };

  [[nodiscard]] std::optional<std::uint8_t> FailureOf(ExpandedMemoryFunction function) const;
  [[nodiscard]] std::span<std::uint8_t> PhysicalPage(std::size_t physicalPage);
  [[nodiscard]] std::span<std::uint8_t> LogicalPage(MappedPage page);

  std::uint8_t version_;
  std::uint16_t freePages_;
  std::map<ExpandedMemoryFunction, std::uint8_t> failures_;
  std::uint16_t nextHandle_ = 1;
  std::map<std::uint16_t, std::vector<std::uint8_t>> handles_;  // the pages of each handle, in order
  std::array<std::optional<MappedPage>, kPageFramePages> mapped_;
  std::array<std::uint8_t, kPageFramePages * kExpandedPageSize> frame_{};
};

}  // namespace kovalix
