// The simulated expanded-memory manager itself: its pages and frame, data kept through mapping out
// and back, the failures chosen for it, and the answers of a host without a manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>

#include "tests/support/expanded_memory_simulator.h"

#include "platform/host/services.h"

namespace kovalix {
namespace {

using testing::ExpandedMemoryFunction;
using testing::ExpandedMemorySimulator;

// Checks the simulated manager as a caller would use it: allocate pages for a handle, map them
// into the page frame, and write and read through the frame. The fixture's tests each install a
// manager with the page count they need, which must come before any use of PhysicalPage. The later
// tests build their own: a simulator with one chosen function failing, or the host's services,
// which have no manager.
class ExpandedMemoryTest : public ::testing::Test {
 protected:
  // Emplacing discards any manager installed before, along with its handles and pages.
  void Install(std::uint16_t freePages, std::map<ExpandedMemoryFunction, std::uint8_t> failures = {}) {
    manager_.emplace(0x40, freePages, std::move(failures));
  }
  // The span views the frame, not a logical page, so its bytes belong to whichever page is mapped
  // there at the time. Page 2, for example, covers bytes 32,768 to 49,151 of the frame.
  std::span<std::uint8_t> PhysicalPage(std::size_t page) {
    return manager_->PageFrameAt(manager_->GetPageFrame().value).subspan(page * kExpandedPageSize, kExpandedPageSize);
  }

  std::optional<ExpandedMemorySimulator> manager_;
};

TEST_F(ExpandedMemoryTest, ReportsVersionPagesAndFrame) {
  Install(20);
  EXPECT_TRUE(manager_->Installed());
  const ExpandedMemoryReply version = manager_->GetExpandedMemoryVersion();
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.value, 0x40);
  EXPECT_EQ(manager_->GetUnallocatedPageCount().value, 20);
  const ExpandedMemoryReply frame = manager_->GetPageFrame();
  EXPECT_EQ(frame.status, 0);
  // Four pages of 16,384 bytes: 65,536 bytes, a whole real-mode segment.
  EXPECT_EQ(manager_->PageFrameAt(frame.value).size(), 4 * kExpandedPageSize);
}

TEST_F(ExpandedMemoryTest, AllocationTakesPagesAndReleaseGivesThemBack) {
  Install(20);
  const ExpandedMemoryReply first = manager_->AllocatePages(15);
  ASSERT_EQ(first.status, 0);
  EXPECT_EQ(manager_->GetUnallocatedPageCount().value, 5);
  // Five pages are left, so six is the smallest request that must be refused.
  EXPECT_EQ(manager_->AllocatePages(6).status, kExpandedMemoryMoreThanFreePages);
  EXPECT_EQ(manager_->AllocatePages(0).status, kExpandedMemoryZeroPages);
  // The handle owns logical pages 0 to 14, so 15 is the first one out of range; likewise 4 is the
  // first physical page past the frame's 0 to 3.
  EXPECT_EQ(manager_->MapPage(0, 15, first.value), kExpandedMemoryLogicalPageOutOfRange);
  EXPECT_EQ(manager_->MapPage(4, 0, first.value), kExpandedMemoryPhysicalPageOutOfRange);
  EXPECT_EQ(manager_->ReleasePages(first.value), 0);
  EXPECT_EQ(manager_->GetUnallocatedPageCount().value, 20);
  // A released handle is no longer valid, either for a second release or for mapping.
  EXPECT_EQ(manager_->ReleasePages(first.value), kExpandedMemoryInvalidHandle);
  EXPECT_EQ(manager_->MapPage(0, 0, first.value), kExpandedMemoryInvalidHandle);
}

TEST_F(ExpandedMemoryTest, PageMappedOutAndBackKeepsWhatWasWrittenThroughTheFrame) {
  Install(8);
  const std::uint16_t handle = manager_->AllocatePages(8).value;
  for (std::uint16_t page = 0; page < 8; ++page) {
    // Eight logical pages share four physical ones: pages 4 to 7 push out 0 to 3, whose bytes must
    // be copied out first.
    const auto physical = static_cast<std::uint8_t>(page % 4);
    ASSERT_EQ(manager_->MapPage(physical, page, handle), 0);
    // Each page gets its own value, 0x10 to 0x17, so a mix-up between pages would show.
    std::ranges::fill(PhysicalPage(physical), static_cast<std::uint8_t>(0x10 + page));
  }
  // Back again, at other physical pages than the ones they were written through.
  for (std::uint16_t page = 0; page < 8; ++page) {
    // Page 5 was written through physical page 1 and comes back at 3 - 1 = 2. Pages 0 to 3 now
    // push out 4 to 7, so all eight pages have been out of the frame before they are checked.
    const auto physical = static_cast<std::uint8_t>(3 - page % 4);
    ASSERT_EQ(manager_->MapPage(physical, page, handle), 0);
    const std::span<std::uint8_t> bytes = PhysicalPage(physical);
    EXPECT_TRUE(std::ranges::all_of(bytes, [&](std::uint8_t b) { return b == 0x10 + page; })) << "page " << page;
  }
}

TEST_F(ExpandedMemoryTest, PageMovedToAnotherPhysicalPageKeepsItsData) {
  Install(4);
  const std::uint16_t handle = manager_->AllocatePages(4).value;
  ASSERT_EQ(manager_->MapPage(0, 2, handle), 0);
  PhysicalPage(0)[100] = 0x5A;
  ASSERT_EQ(manager_->MapPage(1, 2, handle), 0);
  EXPECT_EQ(PhysicalPage(1)[100], 0x5A);
  // Pages 0 and 1 take over both physical pages that page 2 has used, so the byte read at physical
  // page 2 can only come from what was copied out.
  ASSERT_EQ(manager_->MapPage(0, 0, handle), 0);
  EXPECT_EQ(manager_->MapPage(1, 1, handle), 0);
  ASSERT_EQ(manager_->MapPage(2, 2, handle), 0);
  EXPECT_EQ(PhysicalPage(2)[100], 0x5A);
}

TEST(ExpandedMemoryFailures, ChosenFunctionAnswersItsStatusAndDoesNothingElse) {
  struct Case {
    ExpandedMemoryFunction function;
    std::uint8_t status;
    // Lambdas without captures convert to this pointer type, which lets calls returning a reply
    // and calls returning a bare status share one table.
    std::uint8_t (*call)(ExpandedMemorySimulator& host, std::uint16_t handle);
  };
  constexpr Case kCases[] = {
      {ExpandedMemoryFunction::GetVersion, 0x80, [](ExpandedMemorySimulator& h, std::uint16_t) { return h.GetExpandedMemoryVersion().status; }},
      {ExpandedMemoryFunction::GetUnallocatedPageCount, 0x81, [](ExpandedMemorySimulator& h, std::uint16_t) { return h.GetUnallocatedPageCount().status; }},
      {ExpandedMemoryFunction::AllocatePages, 0x85, [](ExpandedMemorySimulator& h, std::uint16_t) { return h.AllocatePages(1).status; }},
      {ExpandedMemoryFunction::GetPageFrame, 0x80, [](ExpandedMemorySimulator& h, std::uint16_t) { return h.GetPageFrame().status; }},
      {ExpandedMemoryFunction::MapPage, 0x8B, [](ExpandedMemorySimulator& h, std::uint16_t handle) { return h.MapPage(0, 0, handle); }},
      {ExpandedMemoryFunction::ReleasePages, 0x86, [](ExpandedMemorySimulator& h, std::uint16_t handle) { return h.ReleasePages(handle); }},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.function));
    ExpandedMemorySimulator host(
        0x32, 4, std::map<ExpandedMemoryFunction, std::uint8_t>{{c.function, c.status}});
    // A failing allocation yields no handle, so 1 fills in; that case's call ignores it. The other
    // cases own two of the four pages, so a release that wrongly went ahead would raise the free
    // count.
    const std::uint16_t handle = c.function == ExpandedMemoryFunction::AllocatePages ? 1 : host.AllocatePages(2).value;
    const std::uint16_t freeBefore = host.GetUnallocatedPageCount().value;
    EXPECT_EQ(c.call(host, handle), c.status);
    EXPECT_EQ(host.GetUnallocatedPageCount().value, freeBefore);
  }
}

TEST(ExpandedMemoryFailures, FailingVersionQueryStillReportsTheVersion) {
  ExpandedMemorySimulator host(
      0x31, 4, std::map<ExpandedMemoryFunction, std::uint8_t>{{ExpandedMemoryFunction::GetVersion, 0x80}});
  const ExpandedMemoryReply version = host.GetExpandedMemoryVersion();
  EXPECT_EQ(version.status, 0x80);
  EXPECT_EQ(version.value, 0x31);
}

TEST(ExpandedMemoryAbsent, CallsReportAnUndefinedFunctionAndNoFrame) {
  HostDosServices host;
  EXPECT_FALSE(host.expandedMemory.Installed());
  EXPECT_EQ(host.expandedMemory.GetExpandedMemoryVersion().status, kExpandedMemoryUndefinedFunction);
  EXPECT_EQ(host.expandedMemory.AllocatePages(1).status, kExpandedMemoryUndefinedFunction);
  EXPECT_TRUE(host.expandedMemory.PageFrameAt(ExpandedMemorySimulator::kPageFrameSegment).empty());
  // The frame's segment is not reachable as conventional memory either.
  EXPECT_TRUE(host.memory.MemoryAt(ExpandedMemorySimulator::kPageFrameSegment).empty());
}

}  // namespace
}  // namespace kovalix
