// The directory index, seen through the lookups that use it: changes made by another program, even
// in the tick the directory was read, and the program's own changes, all found by the next lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/host/directory_index.h"
#include "platform/dos/dos_names.h"
#include "platform/host/services.h"
#include "platform/host/files.h"
#include "platform/host/search.h"
#include "tests/support/change_time.h"
#include "tests/support/drive_c.h"
#include "tests/support/named_delete.h"

namespace kovalix {
namespace {

using testing::DriveC;

// Clocks for the index: one that tells it every read began just as the directory changed, so
// that it may have missed a change made in the same tick, and one that tells it every read began
// long after.
timespec AnHourEarly() {
  timespec now = DirectoryIndex::HostRealTime();
  now.tv_sec -= 3600;
  return now;
}
timespec AnHourLate() {
  timespec now = DirectoryIndex::HostRealTime();
  now.tv_sec += 3600;
  return now;
}

// The index is only visible through what lookups find, so these tests change a directory and
// look again. Host names are lower case and DOS names upper case, so every lookup goes through
// the index rather than the exact-name stat. The files and the search share the index, whose
// clock the test chooses.
class DirectoryIndexUse : public ::testing::Test {
 protected:
  explicit DirectoryIndexUse(DirectoryIndex::Clock clock = AnHourLate) : index_(deviceErrors_, clock) {
    drive_.Put("in/first.txt");
    search_.SetTransferArea(record_);
  }

  [[nodiscard]] bool Finds(const std::string& dosPath) { return search_.FindFirst(dosPath, 63).has_value(); }

  DriveC drive_;
  DeviceErrorNotification deviceErrors_;
  DirectoryIndex index_;
  HostClock clock_;
  HostFiles files_{index_, deviceErrors_, clock_};
  HostSearch search_{index_};
  std::array<std::uint8_t, kTransferAreaSize> record_{};
};

class DirectoryIndexJustRead : public DirectoryIndexUse {
 protected:
  DirectoryIndexJustRead() : DirectoryIndexUse(AnHourEarly) {}
};

TEST_F(DirectoryIndexJustRead, SeesAChangeMadeRightAfterTheDirectoryWasRead) {
  ASSERT_TRUE(Finds("C:\\IN\\FIRST.TXT"));
  // Within the same clock tick: the directory's change time may not have moved.
  drive_.Put("in/second.txt");
  EXPECT_TRUE(Finds("C:\\IN\\SECOND.TXT"));
  EXPECT_TRUE(Finds("C:\\IN\\SECOND.*"));
  std::filesystem::remove(drive_ / "in/first.txt");
  EXPECT_FALSE(Finds("C:\\IN\\FIRST.TXT"));
  EXPECT_FALSE(Finds("C:\\IN\\FIRST.*"));
}

TEST_F(DirectoryIndexUse, SeesAChangeMadeLaterByAnotherProgram) {
  ASSERT_TRUE(Finds("C:\\IN\\FIRST.TXT"));
  ASSERT_FALSE(Finds("C:\\IN\\SECOND.TXT"));
  testing::WaitForANewChangeTime(drive_ / "in");
  drive_.Put("in/second.txt");
  EXPECT_TRUE(Finds("C:\\IN\\SECOND.TXT"));
  testing::WaitForANewChangeTime(drive_ / "in");
  std::filesystem::rename(drive_ / "in/second.txt", drive_ / "in/third.txt");
  EXPECT_FALSE(Finds("C:\\IN\\SECOND.TXT"));
  EXPECT_TRUE(Finds("C:\\IN\\THIRD.TXT"));
}

TEST_F(DirectoryIndexUse, KeepsUpWithTheProgramsOwnChanges) {
  ASSERT_TRUE(Finds("C:\\IN\\FIRST.TXT"));
  auto handle = files_.CreateFile("C:\\IN\\Made.Txt", 0);
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(files_.CloseFile(*handle).has_value());
  EXPECT_TRUE(Finds("C:\\IN\\MADE.TXT"));
  EXPECT_TRUE(Finds("C:\\IN\\M*.*"));

  ASSERT_TRUE(testing::DeleteNamedFile(files_, "C:\\IN\\FIRST.TXT").has_value());
  EXPECT_FALSE(Finds("C:\\IN\\FIRST.TXT"));
  EXPECT_FALSE(Finds("C:\\IN\\F*.*"));

  // A change by another program after one of the program's own is still seen.
  testing::WaitForANewChangeTime(drive_ / "in");
  drive_.Put("in/later.txt");
  EXPECT_TRUE(Finds("C:\\IN\\LATER.TXT"));
}

// A presence question answered from current names, as from a lookup: every kind of entry counts
// but a link that leads nowhere, and a file another program removes is gone.
TEST_F(DirectoryIndexUse, AnswersWhetherANameIsThereAsALookupDoes) {
  std::filesystem::create_directory(drive_ / "in/sub");
  std::filesystem::create_symlink("first.txt", drive_ / "in/link.txt");
  std::filesystem::create_symlink("nowhere.txt", drive_ / "in/dangling.txt");
  ASSERT_EQ(::mkfifo((drive_ / "in/pipe").c_str(), 0600), 0);
  struct PresenceCase {
    const char* name;
    bool found;
  };
  constexpr PresenceCase kCases[] = {{"FIRST.TXT", true}, {"LINK.TXT", true}, {"DANGLING.TXT", false},
                                     {"SUB", true},       {"PIPE", true},     {"NOSUCH.TXT", false}};
  for (int round = 0; round < 2; ++round) {  // the first reads the names, the second finds them current
    for (const PresenceCase& c : kCases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(search_.MatchExists(std::string("C:\\IN\\") + c.name, 63).has_value(), c.found);
      EXPECT_EQ(Finds(std::string("C:\\IN\\") + c.name), c.found);
    }
  }
  testing::WaitForANewChangeTime(drive_ / "in");
  std::filesystem::remove(drive_ / "in/first.txt");
  EXPECT_FALSE(search_.MatchExists("C:\\IN\\FIRST.TXT", 63).has_value());
  EXPECT_FALSE(search_.MatchExists("C:\\IN\\LINK.TXT", 63).has_value());
}

// A miss in a directory changed within the last clock ticks reads it again, since its change time
// cannot show a second change in the same tick. Once the program's own change is the only recent
// one, a read settles that: otherwise every miss after each of its creates would read again.
TEST(DirectoryIndexRereads, SettleWhenTheRecentChangeIsTheProgramsOwn) {
  DriveC drive;
  const std::string directory = drive.Put("in/first.txt").parent_path().string();
  struct stat before{};
  ASSERT_EQ(::stat(directory.c_str(), &before), 0);
  DeviceErrorNotification deviceErrors;
  DirectoryIndex index(deviceErrors, AnHourEarly);
  auto names = index.NamesOf(HostDirectory{directory, before});
  ASSERT_TRUE(names.has_value());
  ASSERT_TRUE((*names)->MayMissChanges());

  ASSERT_EQ(::stat(directory.c_str(), &before), 0);
  drive.Put("in/made.txt");
  index.NoteAdded(HostDirectory{directory, before}, "made.txt");
  auto again = index.Reread(HostDirectory{directory, before});
  ASSERT_TRUE(again.has_value());
  EXPECT_FALSE((*again)->MayMissChanges());
  EXPECT_TRUE((*again)->FindIgnoringCase("MADE.TXT").has_value());
}

// A directory too large for one read is kept in pieces; its names answer as one table: twins that
// differ only in case found in byte order wherever each lies, every name matched once, and the
// program's own creates and deletes patched in, a removed name made again among them.
TEST(DirectoryIndexNames, ALargeDirectoryReadInPiecesAnswersAsOneTable) {
  DriveC drive;
  const std::filesystem::path in = drive.Put("in/n00000.dat").parent_path();
  constexpr int kNames = 2'000;
  char name[64];
  for (int i = 1; i < kNames; ++i) {
    std::snprintf(name, sizeof name, "n%05d.dat", i);
    drive.Put(std::string("in/") + name);
  }
  // Some 1.3 MB of directory entries in all, read in more than one piece; no 8.3 names, so that
  // no wildcard matches them.
  for (int i = 0; i < 18'000; ++i) {
    std::snprintf(name, sizeof name, "a-name-long-enough-to-fill-a-read-soon-%05d.bin", i);
    drive.Put(std::string("in/") + name);
  }
  constexpr int kTwins = 100;
  for (int i = 0; i < kTwins; ++i) {
    std::snprintf(name, sizeof name, "twin%03d.txt", i);
    drive.Put(std::string("in/") + name);
    drive.Put(std::string("in/") + UpperCased(name));
  }
  const auto status = [&] {
    struct stat now{};
    EXPECT_EQ(::stat(in.c_str(), &now), 0);
    return HostDirectory{in.string(), now};
  };
  DeviceErrorNotification deviceErrors;
  DirectoryIndex index(deviceErrors, AnHourLate);
  auto names = index.NamesOf(status());
  ASSERT_TRUE(names.has_value());
  for (int i = 0; i < kTwins; ++i) {
    std::snprintf(name, sizeof name, "twin%03d.txt", i);
    SCOPED_TRACE(name);
    EXPECT_EQ((*names)->FindIgnoringCase("Twin" + std::string(name + 4)), UpperCased(name));
    EXPECT_EQ((*names)->FindPreferringExact(name), name);
    EXPECT_EQ((*names)->FindPreferringExact("Twin" + std::string(name + 4)), UpperCased(name));
  }
  EXPECT_EQ((*names)->FindIgnoringCase("N01999.DAT"), "n01999.dat");
  EXPECT_EQ((*names)->FindIgnoringCase("N02000.DAT"), std::nullopt);
  EXPECT_EQ((*names)->FindIgnoringCase("A-NAME-LONG-ENOUGH-TO-FILL-A-READ-SOON-17999.BIN"),
            "a-name-long-enough-to-fill-a-read-soon-17999.bin");
  EXPECT_EQ((*names)->Matching("TWIN00?.TXT").size(), 20u);
  EXPECT_EQ((*names)->Matching("TWIN00?.TXT").front(), "TWIN000.TXT");
  EXPECT_EQ((*names)->Matching("TWIN00?.TXT")[1], "twin000.txt");
  EXPECT_EQ((*names)->Matching("N*.DAT").size(), std::size_t{kNames});

  const auto change = [&](auto act, void (DirectoryIndex::*note)(const HostDirectory&, std::string_view),
                          const char* changed) {
    const HostDirectory before = status();
    act();
    (index.*note)(before, changed);
  };
  change([&] { std::filesystem::remove(in / "twin000.txt"); }, &DirectoryIndex::NoteRemoved, "twin000.txt");
  change([&] { drive.Put("in/n02000.dat"); }, &DirectoryIndex::NoteAdded, "n02000.dat");
  change([&] { std::filesystem::remove(in / "n00000.dat"); }, &DirectoryIndex::NoteRemoved, "n00000.dat");
  change([&] { std::filesystem::remove(in / "n00001.dat"); }, &DirectoryIndex::NoteRemoved, "n00001.dat");
  change([&] { drive.Put("in/n00000.dat"); }, &DirectoryIndex::NoteAdded, "n00000.dat");
  const DirectoryNames* patched = index.CurrentNamesOf(status().status);
  ASSERT_NE(patched, nullptr);
  EXPECT_EQ(patched->FindPreferringExact("twin000.txt"), "TWIN000.TXT");
  EXPECT_EQ(patched->FindIgnoringCase("N02000.DAT"), "n02000.dat");
  EXPECT_EQ(patched->FindIgnoringCase("N00000.DAT"), "n00000.dat");
  EXPECT_EQ(patched->FindIgnoringCase("N00001.DAT"), std::nullopt);
  EXPECT_EQ(patched->Matching("N*.DAT").size(), std::size_t{kNames});
  EXPECT_EQ(patched->StartingWith("n0000").size(), 9u);
}

// Paths taken apart through the index are what ParseDosPath makes of them, however often and in
// whatever order the texts come, and whichever of them the index still keeps.
TEST_F(DirectoryIndexUse, TakesPathsApartAsParseDosPathDoes) {
  const DriveMappings drives = DriveMappings::FromEnvironment();
  const std::string texts[] = {"C:\\IN\\*.*", std::string("C:\\IN\\A.ZIP\0X", 13), "C:\\IN\\A.ZIP", "Q:\\A",
                               "C:\\IN\\..\\OUT\\B"};
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < std::size(texts) + 5 * round; ++i) {
      const std::string& text = texts[i % std::size(texts)];
      SCOPED_TRACE(text);
      const auto expected = ParseDosPath(text, drives, Wildcards::NotFound);
      const auto& parsed = index_.Parse(text);
      ASSERT_EQ(parsed.has_value(), expected.has_value());
      if (expected) {
        EXPECT_EQ(parsed->Key(), expected->Key());
      } else {
        EXPECT_EQ(parsed.error(), expected.error());
      }
    }
    // Enough other texts that none of the first is kept any more.
    for (int other = 0; other < 10; ++other) (void)index_.Parse("C:\\OTHER" + std::to_string(other));
  }
}

}  // namespace
}  // namespace kovalix
