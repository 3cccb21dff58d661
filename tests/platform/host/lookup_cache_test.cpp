// What one run of the platform keeps of the tree it resolved, against another program changing that
// tree between two lookups: each lookup finds what a fresh run would.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <time.h>

#include <array>
#include <filesystem>
#include <string>

#include "platform/dos/device_error.h"
#include "platform/host/clock.h"
#include "platform/host/directory_index.h"
#include "platform/host/files.h"
#include "platform/host/search.h"
#include "tests/support/change_time.h"
#include "tests/support/drive_c.h"
#include "tests/support/named_delete.h"

namespace kovalix {
namespace {

using testing::DriveC;
using testing::WaitForANewChangeTime;

// The index's clock: every read began an hour after the changes before it, so that what a read
// finds counts as current at once. A change by another program that the cache must notice is then
// made once the directory or file can take a new change time (WaitForANewChangeTime).
timespec AnHourLate() {
  timespec now = DirectoryIndex::HostRealTime();
  now.tv_sec += 3600;
  return now;
}

// One run of the platform keeps what it resolved: which host directory each DOS directory path
// names (held open), and the names each directory holds. Another program changes the tree
// between two lookups of the same run; the second lookup must find what a fresh run would find
// in the directories the run holds. Host names are lower case and DOS names upper case, so every
// component is resolved ignoring case.
class LookupCache : public ::testing::Test {
 protected:
  LookupCache() { search_.SetTransferArea(record_); }

  [[nodiscard]] bool Finds(const std::string& dosPath) { return search_.FindFirst(dosPath, 63).has_value(); }

  // The bytes of the file a DOS path opens, or "" when it does not open.
  [[nodiscard]] std::string Opened(const std::string& dosPath) {
    const auto handle = files_.OpenFile(dosPath, OpenAccess::Read);
    if (!handle) return "";
    std::array<std::uint8_t, 64> bytes{};
    const auto count = files_.ReadFile(*handle, bytes);
    (void)files_.CloseFile(*handle);
    return count ? std::string(bytes.begin(), bytes.begin() + *count) : "";
  }

  DriveC drive_;
  DeviceErrorNotification deviceErrors_;
  DirectoryIndex index_{deviceErrors_, AnHourLate};
  HostClock clock_;
  HostFiles files_{index_, deviceErrors_, clock_};
  HostSearch search_{index_};
  std::array<std::uint8_t, kTransferAreaSize> record_{};
};

// The directories a run resolved are its own until they are removed: another program that
// renames them away and makes others under their names does not redirect it.
TEST_F(LookupCache, KeepsWorkingInTheDirectoriesItResolvedUntilOneIsRemoved) {
  drive_.Put("bbs/tictemp/first.zip", "first");
  ASSERT_EQ(Opened("C:\\BBS\\TICTEMP\\FIRST.ZIP"), "first");
  std::filesystem::rename(drive_ / "bbs", drive_ / "gone");
  drive_.Put("Bbs/TicTemp/first.zip", "other");
  drive_.Put("Bbs/TicTemp/second.zip", "second");
  EXPECT_EQ(Opened("C:\\BBS\\TICTEMP\\FIRST.ZIP"), "first");
  EXPECT_FALSE(Finds("C:\\BBS\\TICTEMP\\SECOND.ZIP"));

  std::filesystem::remove_all(drive_ / "gone");
  EXPECT_EQ(Opened("C:\\BBS\\TICTEMP\\FIRST.ZIP"), "other");
  EXPECT_TRUE(Finds("C:\\BBS\\TICTEMP\\SECOND.ZIP"));
}

// A check of which file a path names is answered from the last lookup while the directory's
// change time shows no entry made, removed or renamed since; a file renamed over the name, a twin
// of exact spelling, or the file removed, all change that time and are seen.
TEST_F(LookupCache, AKnownFileIsCheckedAgainByItsDirectorysChangeTime) {
  drive_.Put("in/readme.txt", "lower");
  // Each check comes after another lookup, so that it shares nothing with the call before it.
  const auto check = [&] {
    EXPECT_FALSE(Finds("C:\\IN\\OTHER.TXT"));
    return files_.IdentifyPath("C:\\IN\\README.TXT");
  };
  const auto first = check();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(check(), first);
  EXPECT_EQ(check(), first);

  WaitForANewChangeTime(drive_ / "in");
  drive_.Put("in/new.tmp", "renamed over it");
  std::filesystem::rename(drive_ / "in/new.tmp", drive_ / "in/readme.txt");
  const auto renamed = check();
  ASSERT_TRUE(renamed.has_value());
  EXPECT_NE(renamed, first);
  EXPECT_EQ(check(), renamed);

  WaitForANewChangeTime(drive_ / "in");
  const auto twin = drive_.Put("in/README.TXT", "exact");
  struct stat exact{};
  ASSERT_EQ(::stat(twin.c_str(), &exact), 0);
  EXPECT_EQ(check(), (HostFileIdentity{exact.st_dev, exact.st_ino}));

  WaitForANewChangeTime(drive_ / "in");
  std::filesystem::remove(twin);
  std::filesystem::remove(drive_ / "in/readme.txt");
  EXPECT_EQ(check().error(), DosError::FileNotFound);
}

// The names of a directory are known to be current when a lookup comes: the change time its stat
// shows must decide whether they still are.
TEST_F(LookupCache, NoticesNamesAddedRemovedAndATwinMadeWhileTheNamesWereCurrent) {
  drive_.Put("in/readme.txt", "lower");
  drive_.Put("in/gone.txt");
  ASSERT_FALSE(Finds("C:\\IN\\NEW.TXT"));  // reads the names, which are current from here on
  ASSERT_EQ(Opened("C:\\IN\\README.TXT"), "lower");

  WaitForANewChangeTime(drive_ / "in");
  drive_.Put("in/new.txt");
  std::filesystem::remove(drive_ / "in/gone.txt");
  drive_.Put("in/README.TXT", "exact");
  EXPECT_TRUE(Finds("C:\\IN\\NEW.TXT"));
  EXPECT_FALSE(Finds("C:\\IN\\GONE.TXT"));
  EXPECT_EQ(Opened("C:\\IN\\README.TXT"), "exact");  // the exact spelling wins over the index's
}

// The program's own creates and deletes are patched into the names it holds; many of them, some
// names twice in different cases, must leave exactly the names the directory has.
TEST_F(LookupCache, KeepsTheNamesOfManyOwnCreatesAndDeletes) {
  drive_.Put("out/keep.dat");
  ASSERT_TRUE(Finds("C:\\OUT\\KEEP.DAT"));
  constexpr int kFiles = 300;
  for (int i = 0; i < kFiles; ++i) {
    const auto handle = files_.CreateFile("C:\\OUT\\F" + std::to_string(i) + ".DAT", 0);
    ASSERT_TRUE(handle.has_value());
    ASSERT_TRUE(files_.CloseFile(*handle).has_value());
  }
  for (int i = 0; i < kFiles; i += 2) ASSERT_TRUE(testing::DeleteNamedFile(files_, "C:\\OUT\\F" + std::to_string(i) + ".DAT"));
  WaitForANewChangeTime(drive_ / "out");
  drive_.Put("out/Keep.dat");  // another program's twin of a name the program holds
  for (int i = 0; i < kFiles; ++i) {
    EXPECT_EQ(Finds("C:\\OUT\\F" + std::to_string(i) + ".DAT"), i % 2 == 1) << i;
  }
  int matches = 0;
  for (DosStatus step = search_.FindFirst("C:\\OUT\\*.DAT", 63); step; step = search_.FindNext()) ++matches;
  EXPECT_EQ(matches, kFiles / 2 + 2);
}

// The hidden and system bits read for a file are kept while its change time stays; another
// program writing the attribute moves that time, and the next lookup reads it again.
TEST_F(LookupCache, NoticesAFileMadeHiddenAndVisibleAgainByAnotherProgram) {
  const auto file = drive_.Put("in/secret.txt");
  constexpr std::uint8_t kOrdinaryOnly = 0;
  ASSERT_TRUE(search_.FindFirst("C:\\IN\\SECRET.TXT", kOrdinaryOnly).has_value());
  ASSERT_TRUE(search_.FindFirst("C:\\IN\\SECRET.TXT", kOrdinaryOnly).has_value());

  WaitForANewChangeTime(file);
  ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", "0x22", 4, 0), 0);
  EXPECT_FALSE(search_.FindFirst("C:\\IN\\SECRET.TXT", kOrdinaryOnly).has_value());
  EXPECT_EQ(testing::DeleteNamedFile(files_, "C:\\IN\\SECRET.TXT").error(), DosError::FileNotFound);

  WaitForANewChangeTime(file);
  ASSERT_EQ(::setxattr(file.c_str(), "user.DOSATTRIB", "0x20", 4, 0), 0);
  EXPECT_TRUE(search_.FindFirst("C:\\IN\\SECRET.TXT", kOrdinaryOnly).has_value());
  EXPECT_TRUE(testing::DeleteNamedFile(files_, "C:\\IN\\SECRET.TXT").has_value());
}

// A check of a path and the next call on the same path share one resolution; another look at that
// directory between them makes the call resolve afresh and see what changed meanwhile.
TEST_F(LookupCache, ACallAfterAnotherUseResolvesAfresh) {
  drive_.Put("in/readme.txt", "lower");
  ASSERT_TRUE(files_.IdentifyPath("C:\\IN\\README.TXT").has_value());
  drive_.Put("in/README.TXT", "exact");
  ASSERT_TRUE(Finds("C:\\IN\\README.TXT"));
  const auto created = files_.CreateFile("C:\\IN\\README.TXT", 0);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(files_.CloseFile(*created).has_value());
  EXPECT_EQ(testing::ReadFileBytes(drive_ / "in/README.TXT"), "");
  EXPECT_EQ(testing::ReadFileBytes(drive_ / "in/readme.txt"), "lower");
}

}  // namespace
}  // namespace kovalix
