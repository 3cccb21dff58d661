// Failures of the listing rewrite through the real binary: FILES.BBS stays whole and no file of
// the rewrite is left in INPUTDIR.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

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

// A FILES.BBS that is a symbolic link, as a sysop keeps the listings of every area together: the
// file it leads to gets the new listing, in its own directory, and the link stays.
TEST(ListingRewrite, ALinkedListingIsRewrittenWhereTheLinkLeads) {
  const ImportTree tree;
  const auto lists = tree.root.path() / "lists";
  std::filesystem::create_directory(lists);
  WriteFileBytes(lists / "area1.bbs", "A.ZIP        MOVED\r\nB.ZIP        ABSENT\r\n");
  std::filesystem::create_symlink("../lists/area1.bbs", tree.Listing());
  WriteFileBytes(tree.in / "a.zip", "a");
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner + "Moving: A.ZIP       , Errased.\r\n");
  ASSERT_TRUE(std::filesystem::is_symlink(tree.Listing()));
  EXPECT_EQ(std::filesystem::read_symlink(tree.Listing()), "../lists/area1.bbs");
  EXPECT_EQ(ReadFileBytes(lists / "area1.bbs"), "B.ZIP        ABSENT\r\n");
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lists), {}), 1);
}

// Killed (by strace, which sends SIGKILL as the call is made) just as the whole new listing is
// renamed over the old one: the old listing is whole, and the next run removes the new one, which
// it recognises as a killed run's leftover.
TEST(ListingRewrite, ARunKilledAsItPutsTheNewListingInPlaceLeavesNothingForGood) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "no strace here";
  const ImportTree tree;
  const std::string listing = "A.ZIP        MOVED\r\nB.ZIP        ABSENT\r\n";
  WriteFileBytes(tree.Listing(), listing);
  WriteFileBytes(tree.in / "a.zip", "a");
  std::string command = "strace -f -qq -o /dev/null -e trace=rename,renameat,renameat2 "
                        "-e inject=rename,renameat,renameat2:signal=SIGKILL";
  for (const std::string& word : testing::KovalixCommand(tree.Arguments(tree.master.string()))) command += " '" + word + "'";
  std::ignore = std::system((command + " >/dev/null 2>&1").c_str());
  const std::vector<std::string> names = tree.InputNames();
  if (names.size() == 1) GTEST_SKIP() << "strace cannot stop the program here";
  ASSERT_EQ(names.size(), 2u);
  EXPECT_TRUE(names[0].starts_with(".kovalix-")) << names[0];
  EXPECT_EQ(ReadFileBytes(tree.in / names[0]), "B.ZIP        ABSENT\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);

  // The killed run moved A.ZIP; the old listing still names it.
  const auto again = tree.Run();
  EXPECT_EQ(again.standardOutput, testing::kBanner + "\aMajor Error, Could Not Find File Listed In FILES.BBS, File Skiped!");
  EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
}

}  // namespace
}  // namespace kovalix
