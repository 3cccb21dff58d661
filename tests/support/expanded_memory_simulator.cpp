// The simulated manager: pages held in real memory, copied into and out of the page frame as they
// are mapped.
#include "tests/support/expanded_memory_simulator.h"

#include <algorithm>

namespace kovalix::testing {

ExpandedMemorySimulator::ExpandedMemorySimulator(std::uint8_t version, std::uint16_t freePages,
                                                 std::map<ExpandedMemoryFunction, std::uint8_t> failures)
    : version_(version), freePages_(freePages), failures_(std::move(failures)) {}

bool ExpandedMemorySimulator::Installed() { return true; }

ExpandedMemoryReply ExpandedMemorySimulator::GetExpandedMemoryVersion() {
  return {FailureOf(ExpandedMemoryFunction::GetVersion).value_or(kExpandedMemorySuccess), version_};
}

ExpandedMemoryReply ExpandedMemorySimulator::GetUnallocatedPageCount() {
  if (const auto status = FailureOf(ExpandedMemoryFunction::GetUnallocatedPageCount)) return {*status, 0};
  return {kExpandedMemorySuccess, freePages_};
}

// The free count drops and a handle is used up only after every check passes, so a refused request
// changes nothing: with 32 pages free, asking for 33 leaves all 32.
ExpandedMemoryReply ExpandedMemorySimulator::AllocatePages(std::uint16_t count) {
  if (const auto status = FailureOf(ExpandedMemoryFunction::AllocatePages)) return {*status, 0};
  if (count == 0) return {kExpandedMemoryZeroPages, 0};
  if (count > freePages_) return {kExpandedMemoryMoreThanFreePages, 0};
  freePages_ -= count;
  // Numbers are not taken back on release, so a released handle stays unknown until the 16-bit
  // counter wraps.
  const std::uint16_t handle = nextHandle_++;
  handles_[handle].resize(std::size_t{count} * kExpandedPageSize);
  return {kExpandedMemorySuccess, handle};
}

ExpandedMemoryReply ExpandedMemorySimulator::GetPageFrame() {
  if (const auto status = FailureOf(ExpandedMemoryFunction::GetPageFrame)) return {*status, 0};
  return {kExpandedMemorySuccess, kPageFrameSegment};
}

// The handle is checked before either page number, which settles the status when several arguments
// are wrong. A refused call leaves the frame and its mappings as they were.
std::uint8_t ExpandedMemorySimulator::MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage,
                                              std::uint16_t handle) {
  if (const auto status = FailureOf(ExpandedMemoryFunction::MapPage)) return *status;
  const auto owner = handles_.find(handle);
  if (owner == handles_.end()) return kExpandedMemoryInvalidHandle;
  if (physicalPage >= kPageFramePages) return kExpandedMemoryPhysicalPageOutOfRange;
  if (std::size_t{logicalPage} >= owner->second.size() / kExpandedPageSize) return kExpandedMemoryLogicalPageOutOfRange;

  const MappedPage incoming{handle, logicalPage};
  // Empties the target slot and any slot already showing the incoming page. With page 0 in slot 0
  // and page 1 in slot 2, mapping page 1 at slot 0 saves and empties both.
  for (std::size_t slot = 0; slot < kPageFramePages; ++slot) {
    const auto& present = mapped_[slot];
    const bool leaves = slot == physicalPage ||
                        (present && present->handle == handle && present->logicalPage == logicalPage);
    if (leaves && present) {
      // Save before the reset: present refers to the very entry that the reset clears.
      std::ranges::copy(PhysicalPage(slot), LogicalPage(*present).begin());
      mapped_[slot].reset();
    }
  }
  // Loading comes after the saves, so a page that was already mapped brings along what was written
  // through the frame.
  std::ranges::copy(LogicalPage(incoming), PhysicalPage(physicalPage).begin());
  mapped_[physicalPage] = incoming;
  return kExpandedMemorySuccess;
}

std::uint8_t ExpandedMemorySimulator::ReleasePages(std::uint16_t handle) {
  if (const auto status = FailureOf(ExpandedMemoryFunction::ReleasePages)) return *status;
  const auto owner = handles_.find(handle);
  if (owner == handles_.end()) return kExpandedMemoryInvalidHandle;
  // Mappings go before the pages do; one left behind would make a later MapPage save into an
  // erased handle, and LogicalPage would throw.
  for (auto& present : mapped_) {
    if (present && present->handle == handle) present.reset();
  }
  freePages_ += static_cast<std::uint16_t>(owner->second.size() / kExpandedPageSize);
  handles_.erase(owner);
  return kExpandedMemorySuccess;
}

// The span is the frame itself, so writes through it reach a logical page only when MapPage moves
// that page out.
std::span<std::uint8_t> ExpandedMemorySimulator::PageFrameAt(Segment segment) {
  if (segment != kPageFrameSegment) return {};
  return frame_;
}

// Being listed is what counts, whatever the status, and it holds for every call of that function.
std::optional<std::uint8_t> ExpandedMemorySimulator::FailureOf(ExpandedMemoryFunction function) const {
  const auto it = failures_.find(function);
  if (it == failures_.end()) return std::nullopt;
  return it->second;
}

std::span<std::uint8_t> ExpandedMemorySimulator::PhysicalPage(std::size_t physicalPage) {
  return std::span(frame_).subspan(physicalPage * kExpandedPageSize, kExpandedPageSize);
}

// The page number must be in range already, as MapPage ensures: subspan does not check it.
std::span<std::uint8_t> ExpandedMemorySimulator::LogicalPage(MappedPage page) {
  return std::span(handles_.at(page.handle)).subspan(std::size_t{page.logicalPage} * kExpandedPageSize, kExpandedPageSize);
}

}  // namespace kovalix::testing
