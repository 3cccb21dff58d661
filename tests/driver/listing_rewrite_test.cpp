// Failures of the listing rewrite through the real binary: FILES.BBS stays whole and no file of
// the rewrite is left in INPUTDIR.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/small_disk.h"

namespace kovalix {
namespace {

using testing::ImportTree;
using testing::ReadFileBytes;
using testing::SmallDisk;
using testing::WriteFileBytes;

TEST(ListingRewrite, ReadOnlyListingIsLoadedButNotRewritten) {
  const ImportTree tree;
  const std::string listing = "aaa.zip     first\r\n- dropped\r\nBBB.ZIP     second\x1A";
  WriteFileBytes(tree.Listing(), listing);
  std::filesystem::permissions(tree.Listing(), std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(75));
  EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
}

TEST(ListingRewrite, KeepsTheListingsHostNameAndPermissions) {
  const ImportTree tree;
  const auto listing = tree.in / "Files.Bbs";
  WriteFileBytes(listing, "aaa.zip      first\r\n");
  const auto perms = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                     std::filesystem::perms::group_read;
  std::filesystem::permissions(listing, perms);
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner);
  EXPECT_EQ(ReadFileBytes(listing), "AAA.ZIP      FIRST\r\n");
  EXPECT_EQ(std::filesystem::status(listing).permissions(), perms);
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"Files.Bbs"});
}

TEST(ListingRewrite, FullDiskLeavesTheListingWhole) {
  const ImportTree tree;
  const SmallDisk disk(tree.in, "64k");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Refusal();
  // 40 KiB of listing on a 64 KiB disk: its rewrite beside it cannot fit.
  std::string listing;
  while (listing.size() < 40 * 1024) listing += "FILE.ZIP     A LINE OF THE LISTING THAT WILL NOT FIT TWICE\r\n";
  WriteFileBytes(tree.Listing(), listing);
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(61));
  EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
}

}  // namespace
}  // namespace kovalix
