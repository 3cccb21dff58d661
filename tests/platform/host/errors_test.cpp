// Host errors as DOS errors: each case makes the host condition for real and asks the host's
// services, as the program does, which DOS error it meets.
#include "platform/host/errors.h"

#include <sys/mount.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/device_error.h"
#include "platform/host/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/small_disk.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::DriveC;
using testing::SmallDisk;

// The two text fields are borrowed pointers, so whatever they point to must outlive the table.
// `what` goes into the trace that tells which row failed.
struct HostConditionCase {
  const char* what;
  const char* dosPath;
  DosError expected;
};

TEST(HostErrors, PathsTheHostRefusesGiveTheirDosErrors) {
  DriveC drive;
  drive.Put("file.txt");
  fs::create_directory(drive / "dir");
  // The link's target is the link itself, so the host never comes to a directory when it follows
  // it and gives ELOOP.
  fs::create_directory_symlink(drive / "loop", drive / "loop");
  // 300 characters exceed the 255 bytes that common Linux file systems allow one name. The string
  // is a named local because the table keeps its c_str(), which would dangle if taken from a
  // temporary.
  const std::string tooLong = "C:\\" + std::string(300, 'A') + "\\X.TXT";
  const HostConditionCase cases[] = {
      {"missing file (ENOENT)", "C:\\NONE.TXT", DosError::FileNotFound},
      {"missing directory (ENOENT)", "C:\\NODIR\\X.TXT", DosError::PathNotFound},
      {"a file as a directory (ENOTDIR)", "C:\\FILE.TXT\\X.TXT", DosError::PathNotFound},
      {"a link that loops (ELOOP)", "C:\\LOOP\\X.TXT", DosError::PathNotFound},
      {"a name too long (ENAMETOOLONG)", tooLong.c_str(), DosError::PathNotFound},
      {"a directory opened as a file", "C:\\DIR", DosError::AccessDenied},
  };
  HostDosServices host;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto opened = host.files.OpenFile(c.dosPath, OpenAccess::Read);
    ASSERT_FALSE(opened.has_value());
    EXPECT_EQ(opened.error(), c.expected);
  }
}

TEST(HostErrors, NoDescriptorLeftIsTooManyOpenFiles) {
  DriveC drive;
  drive.Put("file.txt");
  HostDosServices host;
  rlimit limit{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
  // Lowering just the soft limit and keeping the hard one lets the test raise it again without
  // privilege.
  const rlimit lowered{32, limit.rlim_max};
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  std::vector<FileHandle> handles;
  // Declared outside the loop because the result that ends the loop, the first refused open, is
  // the one examined afterwards.
  DosResult<FileHandle> opened;
  while ((opened = host.files.OpenFile("C:\\FILE.TXT", OpenAccess::Read))) handles.push_back(*opened);
  ::setrlimit(RLIMIT_NOFILE, &limit);
  // The old limit is back in force before anything is checked, so a failed expectation cannot
  // leave later tests short of descriptors.
  EXPECT_EQ(opened.error(), DosError::TooManyOpenFiles);
  // Descriptors run from 0 to 31 under the lowered limit, and those already open in the process,
  // such as the standard streams, take some of them.
  EXPECT_LT(handles.size(), 32u);
  for (const FileHandle handle : handles) EXPECT_TRUE(host.files.CloseFile(handle).has_value());
}

// A directory with no room for another entry refuses the create (ENOSPC), as a full DOS
// directory does.
TEST(HostErrors, ADirectoryWithoutRoomRefusesACreate) {
  DriveC drive;
  fs::create_directory(drive / "full");
  // The root directory of a tmpfs uses one of the two inodes, which leaves exactly one for a file.
  const SmallDisk disk(drive / "full", "4k,nr_inodes=2");
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Refusal();
  HostDosServices host;
  auto first = host.files.CreateFile("C:\\FULL\\FIRST.TXT", 0);
  ASSERT_TRUE(first.has_value());
  // Closing gives back the handle but not the inode, as the entry stays in the directory. The
  // second create therefore still finds no room.
  EXPECT_TRUE(host.files.CloseFile(*first).has_value());
  const auto second = host.files.CreateFile("C:\\FULL\\SECOND.TXT", 0);
  ASSERT_FALSE(second.has_value());
  EXPECT_EQ(second.error(), DosError::AccessDenied);
}

// The handler is a plain function with no context argument, so it reports through this variable.
// 0xFFFF differs from the values expected of a call, 0 and 10, and so shows that no call came.
std::uint16_t handlerSaw = 0xFFFF;

std::uint8_t RecordingHandler(std::uint16_t info) {
  handlerSaw = info;
  return kDeviceErrorAnswerFail;
}

// A write-protected disk (EROFS) is a device error: the handler in force hears of it, and the
// notification tells which device error made the call fail.
TEST(HostErrors, AWriteProtectedDiskIsADeviceErrorForTheHandler) {
  DriveC drive;
  fs::create_directory(drive / "ro");
  const SmallDisk disk(drive / "ro", "4k", MS_RDONLY);
  if (!disk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << disk.Refusal();
  HostDosServices host;
  host.deviceErrors.SetHandler(RecordingHandler);
  // A read-only mount refuses the create even to root, so the result does not depend on who runs
  // the test.
  const auto created = host.files.CreateFile("C:\\RO\\NEW.TXT", 0);
  ASSERT_FALSE(created.has_value());
  EXPECT_EQ(created.error(), DosError::FailedOnDeviceError);
  EXPECT_EQ(handlerSaw, 0);
  EXPECT_EQ(host.deviceErrors.LastError(), DeviceError::WriteProtected);
}

TEST(HostErrors, OnlyDeviceErrorsReachTheHandler) {
  // The errno is handed in directly, so this case needs neither a mount nor a failing disk.
  DeviceErrorNotification deviceErrors;
  deviceErrors.SetHandler(RecordingHandler);
  EXPECT_EQ(ReportHostError(deviceErrors, EIO, HostCall::Write), DosError::FailedOnDeviceError);
  EXPECT_EQ(handlerSaw, 10);
  EXPECT_EQ(deviceErrors.LastError(), DeviceError::WriteFault);

  // The EIO report above left 10 here. Without the reset, an EACCES report that wrongly reached
  // nobody or somebody could not be told apart.
  handlerSaw = 0xFFFF;
  EXPECT_EQ(ReportHostError(deviceErrors, EACCES, HostCall::Open), DosError::AccessDenied);
  EXPECT_EQ(handlerSaw, 0xFFFF);
}

}  // namespace
}  // namespace kovalix
