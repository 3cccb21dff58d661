// The replacement of a file the program rewrites: out of sight while it is written, then in the
// file's place in one step, beside the file itself.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/services.h"
#include "tests/support/drive_c.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::DriveC;
using testing::NamesIn;
using testing::ReadFileBytes;

class Replacement : public ::testing::Test {
 protected:
  // Writes the text to a new replacement of the target, checks that nothing of it shows in the
  // directory while it is written, and puts it in place.
  void Replace(const std::string& target, const fs::path& directory, const std::string& text) {
    const auto handle = host_.files.CreateReplacement(target);
    ASSERT_TRUE(handle.has_value());
    const std::vector<std::string> before = NamesIn(directory);
    ASSERT_EQ(host_.files.WriteFile(*handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
              text.size());
    EXPECT_EQ(NamesIn(directory), before);
    ASSERT_TRUE(host_.files.PlaceCopy(*handle).has_value());
    ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());
  }

  DriveC drive_;
  HostDosServices host_;
};

TEST_F(Replacement, TakesTheTargetsPlaceWithItsNameAndMode) {
  const auto listing = drive_.Put("in/files.bbs", "old listing");
  fs::permissions(listing, fs::perms(0640));
  Replace("C:\\IN\\FILES.BBS", drive_ / "in", "new listing");
  EXPECT_EQ(ReadFileBytes(listing), "new listing");
  EXPECT_EQ(fs::status(listing).permissions(), fs::perms(0640));
  EXPECT_EQ(NamesIn(drive_ / "in"), std::vector<std::string>{"files.bbs"});
}

TEST_F(Replacement, ReplacesTheFileALinkLeadsToAndKeepsTheLink) {
  const auto area = drive_.Put("lists/area1.bbs", "old listing");
  fs::create_directories(drive_ / "in");
  fs::create_symlink("../lists/area1.bbs", drive_ / "in" / "files.bbs");
  Replace("C:\\IN\\FILES.BBS", drive_ / "lists", "new listing");
  EXPECT_EQ(ReadFileBytes(area), "new listing");
  ASSERT_TRUE(fs::is_symlink(drive_ / "in" / "files.bbs"));
  EXPECT_EQ(fs::read_symlink(drive_ / "in" / "files.bbs"), "../lists/area1.bbs");
  EXPECT_EQ(NamesIn(drive_ / "lists"), std::vector<std::string>{"area1.bbs"});
}

TEST_F(Replacement, ClosedUnplacedItIsGoneAndTheTargetWhole) {
  const auto listing = drive_.Put("in/files.bbs", "old listing");
  const auto handle = host_.files.CreateReplacement("C:\\IN\\FILES.BBS");
  ASSERT_TRUE(handle.has_value());
  const std::string text = "half a listing";
  ASSERT_EQ(host_.files.WriteFile(*handle, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}),
            text.size());
  ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());
  EXPECT_EQ(ReadFileBytes(listing), "old listing");
  EXPECT_EQ(NamesIn(drive_ / "in"), std::vector<std::string>{"files.bbs"});
}

// What a run killed between naming its replacement and renaming it left behind is removed; the
// names of others' files are not.
TEST_F(Replacement, RemovesTheLeftoverOfAKilledRun) {
  drive_.Put("in/files.bbs", "old listing");
  drive_.Put("in/.kovalix-12345678", "a whole new listing");
  drive_.Put("in/.kovalix", "not one of ours");
  Replace("C:\\IN\\FILES.BBS", drive_ / "in", "new listing");
  EXPECT_EQ(NamesIn(drive_ / "in"), (std::vector<std::string>{".kovalix", "files.bbs"}));
}

TEST_F(Replacement, RefusesWhatIsNoFileItMayWrite) {
  const auto listing = drive_.Put("in/files.bbs", "old listing");
  fs::permissions(listing, fs::perms(0444));
  EXPECT_EQ(host_.files.CreateReplacement("C:\\IN\\FILES.BBS").error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.CreateReplacement("C:\\IN").error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.CreateReplacement("C:\\IN\\NONE.BBS").error(), DosError::FileNotFound);
  EXPECT_EQ(host_.files.CreateReplacement("C:\\GONE\\FILES.BBS").error(), DosError::PathNotFound);
  EXPECT_EQ(ReadFileBytes(listing), "old listing");
  EXPECT_EQ(NamesIn(drive_ / "in"), std::vector<std::string>{"files.bbs"});
}

}  // namespace
}  // namespace kovalix
