// The room reserved on the disk for a copy: nothing the copy's caller can see changes, and what the
// writes did not take is given back.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/small_disk.h"

namespace kovalix {
namespace {

using testing::DriveC;

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kChunk = 61440;

[[nodiscard]] struct stat HostStatus(const std::filesystem::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status;
}

[[nodiscard]] std::uint64_t DiskBytes(const std::filesystem::path& path) {
  return static_cast<std::uint64_t>(HostStatus(path).st_blocks) * 512;
}

// Reserving room for a copy must change nothing the copy's caller can see: the destination's size
// is what was written after every write, the stamp set before the close stays, and the room the
// writes did not take is given back at the close.
class SpaceReservation : public ::testing::Test {
 protected:
  // Opens a source of this size, creates the destination and reserves room for the copy.
  void Begin(std::size_t sourceBytes, const std::string& destination = "C:\\OUT\\DEST.DAT") {
    drive_.Put("in/source.dat", std::string(sourceBytes, 'k'));
    std::filesystem::create_directories(drive_ / "out");
    source_ = *host_.files.OpenFile("C:\\IN\\SOURCE.DAT", OpenAccess::Read);
    destination_ = *host_.files.CreateFile(destination, 0);
    host_.files.ReserveSpaceForCopy(destination_, source_);
  }

  // Writes count bytes in chunks, checking the destination's size after each; the bytes stored.
  std::size_t Write(const std::filesystem::path& hostDestination, std::size_t count) {
    const std::vector<std::uint8_t> chunk(kChunk, 'k');
    std::size_t stored = 0;
    while (stored < count) {
      const std::size_t asked = std::min(kChunk, count - stored);
      const auto written = host_.files.WriteFile(destination_, std::span(chunk).first(asked));
      EXPECT_TRUE(written.has_value());
      stored += written.value_or(0);
      EXPECT_EQ(static_cast<std::size_t>(HostStatus(hostDestination).st_size), stored);
      if (written.value_or(0) < asked) break;
    }
    return stored;
  }

  DriveC drive_;
  HostDosServices host_;
  FileHandle source_ = 0;
  FileHandle destination_ = 0;
};

TEST_F(SpaceReservation, ShowsOnlyWhatWasWrittenAndGivesTheRestBack) {
  Begin(3 * kMiB);
  const auto destination = drive_ / "out/DEST.DAT";
  EXPECT_EQ(HostStatus(destination).st_size, 0);
  if (DiskBytes(destination) < 3 * kMiB) GTEST_SKIP() << "the file system reserves no room";

  ASSERT_EQ(Write(destination, kMiB + 100), kMiB + 100);
  const DosFileStamp stamp{0x2000, 0x2A43};  // 3 February 2001, 04:00:00
  ASSERT_TRUE(host_.files.SetFileStamp(destination_, stamp).has_value());
  ASSERT_TRUE(host_.files.CloseFile(destination_).has_value());
  ASSERT_TRUE(host_.files.CloseFile(source_).has_value());

  EXPECT_EQ(HostStatus(destination).st_size, static_cast<off_t>(kMiB + 100));
  EXPECT_LT(DiskBytes(destination), 2 * kMiB);
  const auto reopened = host_.files.OpenFile("C:\\OUT\\DEST.DAT", OpenAccess::Read);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(host_.files.GetFileStamp(*reopened), stamp);
  ASSERT_TRUE(host_.files.CloseFile(*reopened).has_value());
}

// A copy that fills its room has none to give back, and keeps the stamp set before its close.
TEST_F(SpaceReservation, AWholeCopyKeepsItsStampAndNoMoreRoom) {
  Begin(3 * kMiB);
  const auto destination = drive_ / "out/DEST.DAT";
  if (DiskBytes(destination) < 3 * kMiB) GTEST_SKIP() << "the file system reserves no room";

  ASSERT_EQ(Write(destination, 3 * kMiB), 3 * kMiB);
  const DosFileStamp stamp{0x2000, 0x2A43};  // 3 February 2001, 04:00:00
  ASSERT_TRUE(host_.files.SetFileStamp(destination_, stamp).has_value());
  ASSERT_TRUE(host_.files.CloseFile(destination_).has_value());
  ASSERT_TRUE(host_.files.CloseFile(source_).has_value());

  EXPECT_EQ(HostStatus(destination).st_size, static_cast<off_t>(3 * kMiB));
  EXPECT_LT(DiskBytes(destination), 3 * kMiB + 64 * 1024);
  const auto reopened = host_.files.OpenFile("C:\\OUT\\DEST.DAT", OpenAccess::Read);
  ASSERT_TRUE(reopened.has_value());
  EXPECT_EQ(host_.files.GetFileStamp(*reopened), stamp);
  ASSERT_TRUE(host_.files.CloseFile(*reopened).has_value());
}

TEST_F(SpaceReservation, ReservesNothingForASourceUnder256KiB) {
  Begin(256 * 1024 - 1);
  EXPECT_EQ(DiskBytes(drive_ / "out/DEST.DAT"), 0u);
  ASSERT_TRUE(host_.files.CloseFile(destination_).has_value());
  ASSERT_TRUE(host_.files.CloseFile(source_).has_value());
}

// A disk without room for the whole copy refuses the reservation, and the writes fill the disk
// and come up short exactly as they would have.
TEST_F(SpaceReservation, AFullDiskStillShortensTheWrite) {
  std::filesystem::create_directories(drive_ / "out");
  const testing::SmallDisk disk(drive_ / "out", "1M");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a small disk: " << disk.Refusal();
  Begin(2 * kMiB);
  const std::size_t stored = Write(drive_ / "out/DEST.DAT", 2 * kMiB);
  EXPECT_LT(stored, 2 * kMiB);
  EXPECT_GT(stored, kMiB / 2);
  ASSERT_TRUE(host_.files.CloseFile(destination_).has_value());
  ASSERT_TRUE(host_.files.CloseFile(source_).has_value());
}

}  // namespace
}  // namespace kovalix
