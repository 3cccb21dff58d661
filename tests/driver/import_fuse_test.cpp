// Whole import runs through the real binary with INPUTDIR, OUTPUTDIR and the master directory file
// on a FUSE file system (bindfs), which has no unnamed files: every copy and the new listing are
// written under a leftover name first. The same checks as on a disk, the kill trials among them.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixed_texts.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/kill_trials.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A directory of the disk mounted through bindfs; the tests' trees lie on the mount.
class FuseImport : public ::testing::Test {
 protected:
  // The size of a tmpfs for the disk below the mount; none: the disk of the temporary directory.
  virtual const char* DiskSize() const { return nullptr; }

  void SetUp() override {
    fs::create_directory(dir_.path() / "disk");
    fs::create_directory(fuse());
    if (DiskSize() != nullptr) {
      disk_ = std::make_unique<testing::SmallDisk>(dir_.path() / "disk", DiskSize());
      if (!disk_->Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk_->Refusal();
    }
    mount_ = std::make_unique<testing::FuseMount>(dir_.path() / "disk", fuse());
    if (!mount_->Mounted()) GTEST_SKIP() << "no FUSE mount here: " << mount_->Refusal();
    const int unnamed = ::open(fuse().c_str(), O_TMPFILE | O_RDWR, 0600);
    if (unnamed >= 0) {
      ::close(unnamed);
      GTEST_SKIP() << "this FUSE file system has unnamed files";
    }
    fs::create_directory(in());
    fs::create_directory(out());
  }
  void TearDown() override {
    mount_.reset();
    disk_.reset();
  }

  fs::path fuse() const { return dir_.path() / "fuse"; }
  virtual fs::path in() const { return fuse() / "in"; }
  fs::path out() const { return fuse() / "out"; }
  fs::path master() const { return fuse() / "MASTER.DIR"; }

  // Runs the import and gives its standard output after the banner.
  std::string Import(const std::string& listing) const {
    WriteFileBytes(in() / "files.bbs", listing);
    const auto run =
        testing::AfterBanner(testing::RunKovalix({in().string(), out().string(), master().string(), "46", "004"}));
    EXPECT_EQ(run.standardError, "");
    return run.standardOutput;
  }

  testing::TempDir dir_;
  std::unique_ptr<testing::SmallDisk> disk_;
  std::unique_ptr<testing::FuseMount> mount_;
};

// OUTPUTDIR on a mount over a disk of 64 KiB, INPUTDIR on the disk of the temporary directory.
class FuseImportOnASmallDisk : public FuseImport {
 protected:
  const char* DiskSize() const override { return "64k"; }
  fs::path in() const override { return dir_.path() / "in"; }
};

// Each copy is whole under its listed name, a file there before replaced, with both of its
// source's times (which a FUSE file system drops when the modification time is set alone), its
// permissions and its user attributes; the records are written and the listing rewritten; no
// leftover name is left, on the mount or on the disk below it.
TEST_F(FuseImport, AnImportOnAFuseMountLeavesWhatItLeavesOnADisk) {
  WriteFileBytes(in() / "small.zip", "a small upload");
  const timespec times[2] = {{946'684'800, 123'456'789}, {981'173'106, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (in() / "small.zip").c_str(), times, 0), 0);
  ASSERT_EQ(::chmod((in() / "small.zip").c_str(), 0640), 0);
  const bool attributes = ::setxattr((in() / "small.zip").c_str(), "user.comment", "kept", 4, 0) == 0;
  const std::string large(2 * 1024 * 1024 + 1, 'L');
  WriteFileBytes(in() / "large.bin", large);
  WriteFileBytes(in() / "again.txt", "the new version");
  WriteFileBytes(out() / "again.txt", "the old version");

  EXPECT_EQ(Import("SMALL.ZIP    SMALL\r\nLARGE.BIN    LARGE\r\nAGAIN.TXT    REPLACED\r\n"),
            "Moving: SMALL.ZIP   , Errased.\r\nMoving: LARGE.BIN   , Errased.\r\n"
            "Moving: AGAIN.TXT   , File Already Existed, Not Errased.\r\n");
  // Looked at before it is read, which moves its access time.
  struct stat copy{};
  ASSERT_EQ(::stat((out() / "SMALL.ZIP").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_atim.tv_sec, times[0].tv_sec);
  EXPECT_EQ(copy.st_atim.tv_nsec, times[0].tv_nsec);
  EXPECT_EQ(copy.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(copy.st_mode & 07777, 0640u | S_IWUSR);
  EXPECT_EQ(NamesIn(out()), (std::vector<std::string>{"LARGE.BIN", "SMALL.ZIP", "again.txt"}));
  EXPECT_EQ(NamesIn(in()), (std::vector<std::string>{"again.txt", "files.bbs"}));
  EXPECT_EQ(NamesIn(dir_.path() / "disk/out"), NamesIn(out()));
  EXPECT_EQ(ReadFileBytes(out() / "SMALL.ZIP"), "a small upload");
  EXPECT_TRUE(ReadFileBytes(out() / "LARGE.BIN") == large);
  EXPECT_EQ(ReadFileBytes(out() / "again.txt"), "the new version");
  EXPECT_EQ(ReadFileBytes(in() / "files.bbs"), "");
  EXPECT_EQ(ReadFileBytes(master()),
            testing::MasterRecord("SMALL.ZIP   ", "     14", "SMALL" + std::string(39, ' ')) +
                testing::MasterRecord("LARGE.BIN   ", "2097153", "LARGE" + std::string(39, ' ')) +
                testing::MasterRecord("AGAIN.TXT   ", "     15", "REPLACED" + std::string(36, ' ')));

  if (attributes) {
    char value[8] = {};
    EXPECT_EQ(::getxattr((out() / "SMALL.ZIP").c_str(), "user.comment", value, sizeof value), 4);
    EXPECT_STREQ(value, "kept");
  }
}

// A source that this test process holds open for writing through the mount is busy for the run:
// its lease is refused through FUSE as on a disk.
TEST_F(FuseImport, AnUploadStillBeingWrittenIsBusy) {
  WriteFileBytes(in() / "upload.zip", "the first part");
  const int writer = ::open((in() / "upload.zip").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  const std::string listing = "UPLOAD.ZIP   STILL ARRIVING\r\n";
  WriteFileBytes(in() / "files.bbs", listing);
  const auto run = testing::RunKovalix({in().string(), out().string(), master().string(), "46", "004"});
  ::close(writer);
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(run.standardOutput.substr(testing::kBanner.size()), "\aCould Not Copy UPLOAD.ZIP  , File Not Moved!");
  EXPECT_EQ(NamesIn(out()), std::vector<std::string>{});
  EXPECT_EQ(ReadFileBytes(in() / "files.bbs"), listing);
}

// A copy a killed run left under its leftover name is removed by the next run that copies into
// the directory; a listed file is moved as ever.
TEST_F(FuseImport, ALeftoverOfAKilledRunIsRemovedByTheNextCopy) {
  WriteFileBytes(out() / ".kovalix-00000042", "half a copy");
  WriteFileBytes(in() / "next.zip", "next");
  EXPECT_EQ(Import("NEXT.ZIP     NEXT\r\n"), "Moving: NEXT.ZIP    , Errased.\r\n");
  EXPECT_EQ(NamesIn(out()), std::vector<std::string>{"NEXT.ZIP"});
}

// A copy that fills the disk leaves OUTPUTDIR as it was, with no leftover name of its own behind
// (the named copy is removed), a good file under the listed name untouched; the source and its
// line stay.
TEST_F(FuseImportOnASmallDisk, ACopyThatFillsTheDiskLeavesOutputDirAsItWas) {
  const std::string upload(200'000, 'u');
  WriteFileBytes(in() / "big.zip", upload);
  WriteFileBytes(out() / "big.zip", "the good old file");
  const std::string listing = "BIG.ZIP      REPLACES A GOOD FILE\r\n";
  WriteFileBytes(in() / "files.bbs", listing);
  const auto run = testing::RunKovalix({in().string(), out().string(), master().string(), "46", "004"});
  EXPECT_EQ(run.standardError, " 10 \r\n");
  EXPECT_EQ(run.standardOutput.substr(testing::kBanner.size()), "\aCould Not Copy BIG.ZIP     , File Not Moved!");
  EXPECT_EQ(NamesIn(out()), std::vector<std::string>{"big.zip"});
  EXPECT_EQ(ReadFileBytes(out() / "big.zip"), "the good old file");
  EXPECT_TRUE(ReadFileBytes(in() / "big.zip") == upload);
  EXPECT_EQ(ReadFileBytes(in() / "files.bbs"), listing);
}

// The kill trials on the mount: a kill at any instant loses nothing, and what it leaves under a
// leftover name the next run removes.
TEST_F(FuseImport, AKillAtAnyInstantLosesNothingAndLeavesNothingBehind) {
  testing::KillTrialSettings settings;
  settings.binary = testing::KovalixCommand({}).front();
  settings.workDirectory = fuse();
  settings.trials = 6;
  settings.listedFiles = 100;
  settings.largeFiles = 2;
  settings.seed = 1991;
  const testing::KillTrialFigures figures = testing::RunKillTrials(settings);
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
}

// A FAT disk seen through FUSE (fusefat) makes each spelling of a name an entry of its own, with
// an inode number of its own, and crosses a mount only under the spelling it was made on. An
// import there looks up each upper-cased name among the names the directory holds: it rewrites
// the listing it loaded (not taking it for one another program put in its place), and copies
// into the file system mounted on out/, not into the FAT directory below it.
TEST(FatImport, AnImportOnAFatDiskUsesTheNamesItsDirectoriesHold) {
  testing::TempDir dir;
  const fs::path fat = dir.path() / "fat";
  testing::FatMount mount(dir.path() / "fat.img", fat);
  if (!mount.Mounted()) GTEST_SKIP() << "no FAT disk through FUSE here: " << mount.Refusal();
  fs::create_directories(fat / "in");
  fs::create_directories(fat / "b" / "out");
  fs::create_directory(dir.path() / "elsewhere");
  ASSERT_EQ(::mount((dir.path() / "elsewhere").c_str(), (fat / "b" / "out").c_str(), nullptr, MS_BIND, nullptr), 0);
  WriteFileBytes(fat / "in" / "files.bbs", "A.ZIP        ONE\r\nB.ZIP        TWO\r\n");
  WriteFileBytes(fat / "in" / "a.zip", "a");
  struct stat upper{};
  struct stat lower{};
  ASSERT_EQ(::stat((fat / "in" / "FILES.BBS").c_str(), &upper), 0);
  ASSERT_EQ(::stat((fat / "in" / "files.bbs").c_str(), &lower), 0);
  EXPECT_NE(upper.st_ino, lower.st_ino) << "this FAT driver gives every spelling one inode";

  const testing::ProgramRun run =
      testing::RunKovalix({(fat / "in").string(), (fat / "b" / "out").string(), (dir.path() / "master").string(), "46", "004"});
  EXPECT_EQ(run.standardOutput, testing::kBanner + "Moving: A.ZIP       , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(fat / "in" / "files.bbs"), "B.ZIP        TWO\r\n");
  EXPECT_EQ(NamesIn(dir.path() / "elsewhere"), std::vector<std::string>{"A.ZIP"});
  ASSERT_EQ(::umount2((fat / "b" / "out").c_str(), MNT_DETACH), 0);
  EXPECT_EQ(NamesIn(fat / "b" / "out"), std::vector<std::string>{});
}

// On FAT through FUSE a directory entry's inode number is not its file's, so the uploads that the
// listing does not name are found by their files: the listed file and FILES.BBS are none of them.
TEST(FatImport, TheUploadsTheListingDoesNotNameAreOnlyThose) {
  testing::TempDir dir;
  const fs::path fat = dir.path() / "fat";
  testing::FatMount mount(dir.path() / "fat.img", fat);
  if (!mount.Mounted()) GTEST_SKIP() << "no FAT disk through FUSE here: " << mount.Refusal();
  fs::create_directories(fat / "in");
  fs::create_directories(fat / "out");
  WriteFileBytes(fat / "in" / "files.bbs", "A.ZIP        ONE\r\n");
  WriteFileBytes(fat / "in" / "a.zip", "a");
  WriteFileBytes(fat / "in" / "up.zip", "u");

  const testing::ProgramRun plan = testing::RunKovalix(
      {"--dry-run", (fat / "in").string(), (fat / "out").string(), (dir.path() / "master").string(), "46", "004"});
  EXPECT_NE(plan.standardOutput.find("(a run leaves them as they are):\n  up.zip\n\nSummary"), std::string::npos)
      << plan.standardOutput;
}

}  // namespace
}  // namespace kovalix
