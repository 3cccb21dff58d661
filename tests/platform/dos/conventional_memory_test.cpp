// The host's conventional memory: the pool the program hands back at start-up, blocks of real
// memory taken from it, and the refusals DOS gives, with the largest free block.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/host/services.h"

namespace kovalix {
namespace {

// A fresh host with the pool the program leaves at start-up, or any other size.
class ConventionalMemoryTest : public ::testing::Test {
 protected:
  void GivePool(std::uint32_t paragraphs) { host_.memory.ReleaseProgramMemory(paragraphs); }

  HostDosServices host_;
};

TEST_F(ConventionalMemoryTest, EmptyUntilTheProgramHandsMemoryBack) {
  const auto refused = host_.memory.AllocateMemory(1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, DosError::InsufficientMemory);
  EXPECT_EQ(refused.error().largestBlock, 0);
}

TEST_F(ConventionalMemoryTest, ImpossibleRequestReportsTheLargestFreeBlock) {
  GivePool(4096);
  const auto refused = host_.memory.AllocateMemory(65535);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, DosError::InsufficientMemory);
  EXPECT_EQ(refused.error().largestBlock, 4096);
}

TEST_F(ConventionalMemoryTest, BlockIsRealMemoryOfItsSize) {
  GivePool(4096);
  const auto first = host_.memory.AllocateMemory(4000);
  ASSERT_TRUE(first);
  const std::span<std::uint8_t> bytes = host_.memory.MemoryAt(*first);
  ASSERT_EQ(bytes.size(), 4000u * 16);
  std::ranges::fill(bytes, 0xA5);
  EXPECT_EQ(bytes.back(), 0xA5);
  EXPECT_TRUE(host_.memory.MemoryAt(static_cast<Segment>(*first + 1)).empty());
}

TEST_F(ConventionalMemoryTest, RequestBeyondTheLargestBlockFailsWithError8) {
  GivePool(4096);
  const auto first = host_.memory.AllocateMemory(1000);
  const auto second = host_.memory.AllocateMemory(1000);
  ASSERT_TRUE(first && second);
  ASSERT_TRUE(host_.memory.FreeMemory(*first));
  // Free runs of 1,000 (where the first block was) and 2,096 paragraphs.
  const auto refused = host_.memory.AllocateMemory(3000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().error, DosError::InsufficientMemory);
  EXPECT_EQ(refused.error().largestBlock, 2096);

  const auto refill = host_.memory.AllocateMemory(1000);
  ASSERT_TRUE(refill);
  EXPECT_EQ(*refill, *first) << "first fit reuses the freed run";
}

TEST_F(ConventionalMemoryTest, FreeingTwiceOrAnUnknownSegmentIsAnInvalidBlock) {
  GivePool(4096);
  const auto block = host_.memory.AllocateMemory(16);
  ASSERT_TRUE(block);
  ASSERT_TRUE(host_.memory.FreeMemory(*block));
  const auto twice = host_.memory.FreeMemory(*block);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), DosError::InvalidBlock);
  EXPECT_EQ(host_.memory.AllocateMemory(65535).error().largestBlock, 4096) << "runs join again";
}

TEST_F(ConventionalMemoryTest, ReclaimTakesTheReleasedParagraphsBack) {
  GivePool(4096);
  // The program's end asks for 40,000 paragraphs, then for what is offered.
  const auto refused = host_.memory.ReclaimProgramMemory(40000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().largestBlock, 4096);
  EXPECT_TRUE(host_.memory.ReclaimProgramMemory(refused.error().largestBlock));
  EXPECT_EQ(host_.memory.AllocateMemory(65535).error().largestBlock, 0);
}

TEST_F(ConventionalMemoryTest, ReclaimCannotTakeParagraphsBehindAHeldBlock) {
  GivePool(4096);
  const auto pad = host_.memory.AllocateMemory(100);
  const auto held = host_.memory.AllocateMemory(100);
  ASSERT_TRUE(pad && held);
  ASSERT_TRUE(host_.memory.FreeMemory(*pad));
  const auto refused = host_.memory.ReclaimProgramMemory(4096);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().largestBlock, 100);
}

TEST_F(ConventionalMemoryTest, PoolNeverReachesTheImpossibleRequest) {
  GivePool(0xFFFFFFFF);
  const auto refused = host_.memory.AllocateMemory(65535);
  ASSERT_FALSE(refused);
  EXPECT_GT(refused.error().largestBlock, 4096);
}

}  // namespace
}  // namespace kovalix
