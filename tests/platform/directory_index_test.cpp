// The directory index, seen through the lookups that use it: changes made by another program, even
// in the tick the directory was read, and the program's own changes, all found by the next lookup.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <time.h>

#include "platform/directory_index.h"
#include "platform/host_dos_services.h"
#include "platform/host_expanded_memory.h"
#include "platform/host_files.h"
#include "platform/host_search.h"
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
  HostExpandedMemory noManager_;
  HostFiles files_{index_, deviceErrors_, noManager_};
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

}  // namespace
}  // namespace kovalix
