#pragma once

// An expanded-memory manager for tests, which the host lacks: the copy's expanded-memory buffer is
// tested against it, with chosen functions failing.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "platform/dos/expanded_memory_services.h"
#include "platform/host/expanded_memory.h"

namespace kovalix::testing {

// The functions of an expanded-memory manager, for choosing which of them fail.
enum class ExpandedMemoryFunction : std::uint8_t {
  GetVersion,
  GetUnallocatedPageCount,
  AllocatePages,
  GetPageFrame,
  MapPage,
  ReleasePages,
};

// A simulated expanded-memory manager; the program itself runs without one. It offers a number
// of 16,384-byte pages held in real memory and a page frame of four physical pages at
// kPageFrameSegment. Mapping a page copies it into the frame and copies out the page it
// replaces, so what was written through the frame is there again when the page is mapped back.
// A logical page lies at one physical page at a time: mapping it at another moves it there.
class ExpandedMemorySimulator final : public ExpandedMemoryServices {
 public:
  // Above conventional memory, where page frames usually lie.
  static constexpr Segment kPageFrameSegment = 0xE000;

  // version: the version byte in binary-coded decimal (0x32 for 3.2). failures: functions that
  // answer the given status and do nothing else. A failing GetVersion still reports the version.
  // By default a version 4.0 manager with 32 free pages (512 KiB) that never fails.
  explicit ExpandedMemorySimulator(std::uint8_t version = 0x40, std::uint16_t freePages = 32,
                                   std::map<ExpandedMemoryFunction, std::uint8_t> failures = {});

  // AllocatePages' value: the handle that owns the pages, logical pages 0 to count - 1.
  // PageFrameAt(kPageFrameSegment): the four physical pages, one after another.
  [[nodiscard]] bool Installed() override;
  [[nodiscard]] ExpandedMemoryReply GetExpandedMemoryVersion() override;
  [[nodiscard]] ExpandedMemoryReply GetUnallocatedPageCount() override;
  [[nodiscard]] ExpandedMemoryReply AllocatePages(std::uint16_t count) override;
  [[nodiscard]] ExpandedMemoryReply GetPageFrame() override;
  [[nodiscard]] std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage,
                                     std::uint16_t handle) override;
  [[nodiscard]] std::uint8_t ReleasePages(std::uint16_t handle) override;
  [[nodiscard]] std::span<std::uint8_t> PageFrameAt(Segment segment) override;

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

// The place of an expanded-memory manager, empty until a test installs a simulated one; while it
// is empty, it answers as the host without a manager does.
class ManagerSlot final : public ExpandedMemoryServices {
 public:
  template <class... Arguments>
  ExpandedMemorySimulator& Install(Arguments&&... arguments) {
    return installed_.emplace(std::forward<Arguments>(arguments)...);
  }

  bool Installed() override { return Manager().Installed(); }
  ExpandedMemoryReply GetExpandedMemoryVersion() override { return Manager().GetExpandedMemoryVersion(); }
  ExpandedMemoryReply GetUnallocatedPageCount() override { return Manager().GetUnallocatedPageCount(); }
  ExpandedMemoryReply AllocatePages(std::uint16_t count) override { return Manager().AllocatePages(count); }
  ExpandedMemoryReply GetPageFrame() override { return Manager().GetPageFrame(); }
  std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) override {
    return Manager().MapPage(physicalPage, logicalPage, handle);
  }
  std::uint8_t ReleasePages(std::uint16_t handle) override { return Manager().ReleasePages(handle); }
  std::span<std::uint8_t> PageFrameAt(Segment segment) override { return Manager().PageFrameAt(segment); }

 private:
  // The manager that answers: the installed one, or else the host's absent one.
  [[nodiscard]] ExpandedMemoryServices& Manager() {
    if (installed_) return *installed_;
    return absent_;
  }

  HostExpandedMemory absent_;
  std::optional<ExpandedMemorySimulator> installed_;
};

}  // namespace kovalix::testing
