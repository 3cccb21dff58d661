// The run error number a user sees in the fatal report for what the host does to the listing and
// the master directory file, through the real binary. Each open, create and transfer gives its
// own number for the same DOS error; the cases make the host condition for real.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ImportTree;
using testing::SmallDisk;
using testing::WriteFileBytes;

constexpr const char* kListing = "AAA.ZIP      NOT HERE\r\n";

TEST(RunErrorNumbers, AListingOrMasterFileThatIsADirectoryIsRefusedAccess) {
  {
    const ImportTree tree;
    fs::create_directory(tree.Listing());
    EXPECT_EQ(tree.Run().standardOutput, testing::kBanner + testing::ReadingReport(75));
  }
  {
    const ImportTree tree;
    WriteFileBytes(tree.Listing(), kListing);
    fs::create_directory(tree.master);
    EXPECT_EQ(tree.Run().standardOutput, testing::kBanner + testing::WritingReport(75));
  }
}

// The master directory file on a disk that takes no more: a directory with no room for the new
// file is "too many files" (67); a write-protected disk is "permission denied" (70), whether the
// file exists or is to be made.
TEST(RunErrorNumbers, AMasterFileTheDiskRefusesGivesTheNumberOfTheRefusal) {
  struct Case {
    const char* what;
    const char* options;
    unsigned long flags;
    bool masterExists;
    int errorNumber;
  };
  const Case cases[] = {
      {"no room in its directory", "4k,nr_inodes=1", 0, false, 67},
      {"write-protected, to be made", "4k", MS_RDONLY, false, 70},
      {"write-protected, existing", "4k", MS_RDONLY, true, 70},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const ImportTree tree;
    WriteFileBytes(tree.Listing(), kListing);
    const fs::path diskDirectory = tree.root.path() / "disk";
    fs::create_directory(diskDirectory);
    if (c.masterExists) {
      // Made on the disk before it is mounted read-only: a disk that already held the file.
      const SmallDisk writable(diskDirectory, c.options);
      if (!writable.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << writable.Refusal();
      WriteFileBytes(diskDirectory / "MASTER.DIR", "OLD\r\n");
      ASSERT_EQ(::mount(nullptr, diskDirectory.c_str(), nullptr, MS_REMOUNT | c.flags, nullptr), 0);
      EXPECT_EQ(tree.Run((diskDirectory / "MASTER.DIR").string()).standardOutput,
                testing::kBanner + testing::WritingReport(c.errorNumber));
      continue;
    }
    const SmallDisk disk(diskDirectory, c.options, c.flags);
    if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Refusal();
    EXPECT_EQ(tree.Run((diskDirectory / "MASTER.DIR").string()).standardOutput,
              testing::kBanner + testing::WritingReport(c.errorNumber));
  }
}

}  // namespace
}  // namespace kovalix
