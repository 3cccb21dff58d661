// The host's file services on a real tree: DOS paths looked up ignoring case, ordinary files made,
// read, written and deleted, the entries that are no file refused, and a transfer cut by a device
// error.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <variant>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_name_match.h"
#include "platform/dos/dos_names.h"
#include "platform/host/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/expanded_memory_simulator.h"
#include "tests/support/host_entries.h"
#include "tests/support/host_with_manager.h"
#include "tests/support/named_delete.h"

namespace kovalix {
namespace {

using testing::DriveC;
using testing::IdentityOf;
using testing::ReadFileBytes;

// The result is a view of the text's own bytes, without a terminating zero, and copies nothing.
// The text must stay alive while the span is used; the string literals passed here do.
std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The host file that a DOS path names, or the DOS error it gives.
using Resolution = std::variant<std::string, DosError>;

// A string in `expected` means that the lookup must succeed and reach that entry; a DosError means
// that it must fail with that error.
struct ResolutionCase {
  std::string dosPath;
  Resolution expected;  // host path below drive C:, or the error
};

// The tree mixes upper and lower case on purpose, so that an upper-case DOS path matches few of
// its names exactly.
class HostPaths : public ::testing::Test {
 protected:
  HostPaths() {
    drive_.Put("Bbs/in/readme.txt", "lower");
    // This name and the next differ only in case and must be two files, so the test needs a host
    // file system that tells case apart.
    drive_.Put("Bbs/in/Mixed.txt", "capital first");
    drive_.Put("Bbs/in/mixed.txt", "all lower");
    drive_.Put("Bbs/in/foo.zip", "zip");
    std::filesystem::create_directories(drive_ / "Bbs/out");
  }

  // An ASSERT that fails in here returns from this helper alone: the remaining cases of the list
  // are passed over, but the calling test goes on.
  void ExpectResolutions(const std::vector<ResolutionCase>& cases) {
    for (const ResolutionCase& c : cases) {
      SCOPED_TRACE(c.dosPath);
      const auto identity = host_.files.IdentifyPath(c.dosPath);
      if (const auto* error = std::get_if<DosError>(&c.expected)) {
        ASSERT_FALSE(identity.has_value());
        EXPECT_EQ(identity.error(), *error);
      } else {
        ASSERT_TRUE(identity.has_value()) << DosErrorNumber(identity.error());
        // Device and inode are compared instead of path text, because one file can be reached by
        // many spellings.
        EXPECT_EQ(*identity, IdentityOf(drive_ / std::get<std::string>(c.expected)));
      }
    }
  }

  // Members are built in order of declaration, so the drive exists before the services, which fix
  // their drive mapping when they are built. Keep this order.
  DriveC drive_;
  HostDosServices host_;
};

TEST_F(HostPaths, LooksUpEveryComponentIgnoringCase) {
  // Either slash separates, repeated separators count as one, trailing spaces drop off, and `..`
  // at the drive's root stays there. MIXED.TXT equals neither twin exactly, so byte order decides:
  // `M` (0x4D) sorts before `m` (0x6D), and Mixed.txt is taken.
  ExpectResolutions({
      {"C:\\BBS\\IN\\README.TXT", "Bbs/in/readme.txt"},
      {"c:/bbs//in\\\\readme.txt", "Bbs/in/readme.txt"},
      {"C:BBS\\IN\\README.TXT", "Bbs/in/readme.txt"},
      {"C:\\BBS\\IN\\README.TXT    ", "Bbs/in/readme.txt"},
      {"C:\\BBS\\..\\BBS\\IN\\.\\FOO.ZIP", "Bbs/in/foo.zip"},
      {"C:\\..\\BBS\\IN\\FOO.ZIP", "Bbs/in/foo.zip"},
      {"C:\\BBS\\IN", "Bbs/in"},
      {"C:\\BBS\\IN\\", "Bbs/in"},
      // An exact match wins; otherwise the first name in byte order.
      {"C:\\BBS\\IN\\mixed.txt", "Bbs/in/mixed.txt"},
      {"C:\\BBS\\IN\\Mixed.txt", "Bbs/in/Mixed.txt"},
      {"C:\\BBS\\IN\\MIXED.TXT", "Bbs/in/Mixed.txt"},
  });
}

TEST_F(HostPaths, TellsAMissingDirectoryFromAMissingFile) {
  // A missing last component is a missing file, a missing earlier one a missing path. READ?E.TXT
  // would fit readme.txt if `?` were a wildcard, so its error shows that a lookup takes no
  // patterns.
  ExpectResolutions({
      {"C:\\BBS\\IN\\NONE.TXT", DosError::FileNotFound},
      {"C:\\BBS\\NONE\\README.TXT", DosError::PathNotFound},
      {"C:\\NONE\\IN\\README.TXT", DosError::PathNotFound},
      {"C:\\BBS\\IN\\README.TXT\\X", DosError::PathNotFound},  // a file used as a directory
      {"C:\\BBS\\IN\\READ+ME.TXT", DosError::FileNotFound},
      {"C:\\BBS\\IN\\READ?E.TXT", DosError::FileNotFound},
      {"C:\\BBS\\IN\\README.TXT:", DosError::FileNotFound},
      {"D:\\BBS\\IN\\README.TXT", DosError::InvalidDrive},
      {"C:\\BBS\\IN\\EMMXXXX0", DosError::FileNotFound},
  });
  // A drive is mapped as the environment said when the services were built.
  ::setenv("KOVALIX_DRIVE_D", (drive_ / "missing").c_str(), 1);
  // The fixture's services were built before the variable was set, so drive D: stays unknown to
  // them.
  ExpectResolutions({{"D:\\README.TXT", DosError::InvalidDrive}});
  // Built while the variable is set and asked after it is gone: the drive is still mapped, to a
  // directory that does not exist. Hence PathNotFound below and not InvalidDrive.
  HostDosServices later;
  ::unsetenv("KOVALIX_DRIVE_D");
  const auto identity = later.files.IdentifyPath("D:\\README.TXT");
  ASSERT_FALSE(identity.has_value());
  EXPECT_EQ(identity.error(), DosError::PathNotFound);
}

TEST_F(HostPaths, FindsHostPathsGivenInUpperCase) {
  // The directories above the test drive are upper-cased too, so the lookup has to ignore case
  // from the host's root down.
  const std::string upperCased = UpperCased((drive_ / "Bbs/in/readme.txt").string());
  const auto identity = host_.files.IdentifyPath(upperCased);
  ASSERT_TRUE(identity.has_value());
  EXPECT_EQ(*identity, IdentityOf(drive_ / "Bbs/in/readme.txt"));
}

TEST_F(HostPaths, TakesAPathWithoutDriveOrSeparatorFromTheWorkingDirectory) {
  // The services were built before this move, so a relative path must be taken from where the
  // process stands at the time of the lookup. `..` then climbs from Bbs to the drive's root.
  ASSERT_EQ(::chdir((drive_ / "Bbs").c_str()), 0);
  ExpectResolutions({{"IN\\README.TXT", "Bbs/in/readme.txt"}, {"..\\BBS\\IN\\FOO.ZIP", "Bbs/in/foo.zip"}});
}

TEST_F(HostPaths, CreateReusesAnEntryThatMatchesIgnoringCase) {
  auto handle = host_.files.CreateFile("C:\\BBS\\IN\\README.TXT", 0);
  ASSERT_TRUE(handle.has_value());
  ASSERT_EQ(host_.files.WriteFile(*handle, Bytes("new")), 3);
  ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());
  // The create must have emptied the file: writing three bytes over the old "lower" without that
  // would leave "newer".
  EXPECT_EQ(ReadFileBytes(drive_ / "Bbs/in/readme.txt"), "new");
  EXPECT_FALSE(std::filesystem::exists(drive_ / "Bbs/in/README.TXT"));

  // For a name that matches no entry, the new host file keeps the case as given and loses the
  // trailing spaces.
  handle = host_.files.CreateFile("C:\\BBS\\OUT\\New.Zip   ", 0);
  ASSERT_TRUE(handle.has_value());
  ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());
  EXPECT_TRUE(std::filesystem::exists(drive_ / "Bbs/out/New.Zip"));
  EXPECT_TRUE(host_.files.IdentifyPath("C:\\BBS\\OUT\\NEW.ZIP").has_value());
}

class HostFiles : public ::testing::Test {
 protected:
  DriveC drive_;
  HostDosServices host_;
};

TEST_F(HostFiles, CreatesOrdinaryFilesWithTheUmasksPermissions) {
  ::umask(022);
  drive_.Put("old.txt", "old content");
  auto created = host_.files.CreateFile("C:\\NEW.TXT", 0);
  auto emptied = host_.files.CreateFile("C:\\OLD.TXT", 0);
  ASSERT_TRUE(created.has_value());
  ASSERT_TRUE(emptied.has_value());
  // Both files are open at once, so their numbers follow each other. Each test builds its own
  // services, which is why the count starts afresh here.
  EXPECT_EQ(*created, 5);  // the first handle after the five standard ones
  EXPECT_EQ(*emptied, 6);
  ASSERT_TRUE(host_.files.CloseFile(*created).has_value());
  ASSERT_TRUE(host_.files.CloseFile(*emptied).has_value());
  // Read and write for everybody, 0666, less the umask 022 gives 0644.
  EXPECT_EQ(std::filesystem::status(drive_ / "NEW.TXT").permissions(), std::filesystem::perms(0644));
  EXPECT_EQ(ReadFileBytes(drive_ / "old.txt"), "");
}

TEST_F(HostFiles, ReadsWritesAndSeeks) {
  auto handle = host_.files.CreateFile("C:\\DATA.BIN", 0);
  ASSERT_TRUE(handle.has_value());
  const std::vector<std::uint8_t> big(70000, 'x');
  // Of the 70,000 bytes asked, 4,465 are left unwritten without an error, so a caller has to look
  // at the count.
  EXPECT_EQ(host_.files.WriteFile(*handle, big), 65535);  // one DOS write moves at most 65,535 bytes
  EXPECT_EQ(host_.files.SeekFile(*handle, 0, SeekOrigin::End), 65535u);
  EXPECT_EQ(host_.files.WriteFile(*handle, Bytes("tail")), 4);
  EXPECT_EQ(host_.files.WriteFile(*handle, {}), 0);  // no truncation at the position, unlike DOS
  // The four bytes of "tail" ended at 65,539, and four back is 65,535. This also shows that the
  // empty write did not move the position.
  EXPECT_EQ(host_.files.SeekFile(*handle, -4, SeekOrigin::Current), 65535u);
  std::array<std::uint8_t, 10> buffer{};
  // Ten bytes are asked and four remain. The short count marks the end of the file, and the next
  // read gives 0 rather than an error.
  EXPECT_EQ(host_.files.ReadFile(*handle, buffer), 4);
  EXPECT_EQ(std::string(buffer.begin(), buffer.begin() + 4), "tail");
  EXPECT_EQ(host_.files.ReadFile(*handle, buffer), 0);
  ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());
  EXPECT_EQ(std::filesystem::file_size(drive_ / "DATA.BIN"), 65539u);

  auto reader = host_.files.OpenFile("C:\\data.bin", OpenAccess::Read);
  ASSERT_TRUE(reader.has_value());
  // The access chosen at the open binds the handle, whatever the file's own permissions would
  // allow. A refused transfer leaves the handle open, as the close further down needs.
  EXPECT_EQ(host_.files.WriteFile(*reader, Bytes("x")).error(), DosError::AccessDenied);
  auto writer = host_.files.OpenFile("C:\\data.bin", OpenAccess::Write);
  ASSERT_TRUE(writer.has_value());
  EXPECT_EQ(host_.files.ReadFile(*writer, buffer).error(), DosError::AccessDenied);
  ASSERT_TRUE(host_.files.CloseFile(*reader).has_value());
  // A closed number is invalid at once, just like 99, which was never given out.
  EXPECT_EQ(host_.files.CloseFile(*reader).error(), DosError::InvalidHandle);
  EXPECT_EQ(host_.files.ReadFile(99, buffer).error(), DosError::InvalidHandle);
}

TEST_F(HostFiles, RefusesToWriteOrDeleteAReadOnlyFileEvenAsRoot) {
  const auto file = drive_.Put("locked.txt", "keep me");
  // The host lets root write to a file of mode 0444, so under root these refusals have to come
  // from the services themselves.
  std::filesystem::permissions(file, std::filesystem::perms(0444));
  EXPECT_EQ(host_.files.OpenFile("C:\\LOCKED.TXT", OpenAccess::Write).error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.OpenFile("C:\\LOCKED.TXT", OpenAccess::ReadWrite).error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.CreateFile("C:\\LOCKED.TXT", 0).error(), DosError::AccessDenied);
  // On the host, deleting depends on the permissions of the directory and not of the file, so here
  // too the host alone would not refuse.
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\LOCKED.TXT").error(), DosError::AccessDenied);
  // The refused create must not have emptied the file on its way to the error.
  EXPECT_EQ(ReadFileBytes(file), "keep me");

  auto reader = host_.files.OpenFile("C:\\LOCKED.TXT", OpenAccess::Read);
  ASSERT_TRUE(reader.has_value());
  EXPECT_TRUE(host_.files.CloseFile(*reader).has_value());
}

TEST_F(HostFiles, RefusesADirectoryAsAFile) {
  std::filesystem::create_directories(drive_ / "sub");
  EXPECT_EQ(host_.files.OpenFile("C:\\SUB", OpenAccess::Read).error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.OpenFile("C:\\SUB", OpenAccess::ReadWrite).error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.CreateFile("C:\\SUB", 0).error(), DosError::AccessDenied);
  // A delete treats a directory as no match and reports it missing, whereas opening or creating
  // over it is denied.
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\SUB").error(), DosError::FileNotFound);
  EXPECT_TRUE(std::filesystem::is_directory(drive_ / "sub"));
}

// Opening a named pipe would wait for a writer that never comes, and writing one would wait for
// a reader: a listed pipe is refused like a directory, and the run goes on.
TEST_F(HostFiles, RefusesANamedPipeAsAFile) {
  ASSERT_EQ(::mkfifo((drive_ / "fifo").c_str(), 0644), 0);
  EXPECT_EQ(host_.files.OpenFile("C:\\FIFO", OpenAccess::Read).error(), DosError::AccessDenied);
  EXPECT_EQ(host_.files.OpenFile("C:\\FIFO", OpenAccess::Write).error(), DosError::AccessDenied);
  // A create must neither wait on the pipe nor put an ordinary file in its place, and the check
  // below finds the pipe still there.
  EXPECT_EQ(host_.files.CreateFile("C:\\FIFO", 0).error(), DosError::AccessDenied);
  EXPECT_TRUE(std::filesystem::is_fifo(drive_ / "fifo"));
}

TEST_F(HostFiles, DeletesOnlyOrdinaryFiles) {
  const auto hidden = drive_.Put("hidden.txt");
  const auto system = drive_.Put("system.txt");
  // In DOS attributes 0x02 is hidden, 0x04 is system and 0x20 is archive, so 0x22 is a hidden file
  // and 0x24 a system file.
  ASSERT_TRUE(testing::SetDosAttributes(hidden, "0x22"));
  // The stored value ends in a zero byte, which must not spoil its reading. The length 5 is given
  // because a string built from the literal alone would stop before the zero.
  ASSERT_TRUE(testing::SetDosAttributes(system, std::string("0x24\0", 5)));
  drive_.Put("plain.txt");
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\HIDDEN.TXT").error(), DosError::FileNotFound);
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\SYSTEM.TXT").error(), DosError::FileNotFound);
  EXPECT_TRUE(testing::DeleteNamedFile(host_.files, "C:\\PLAIN.TXT").has_value());
  EXPECT_FALSE(std::filesystem::exists(drive_ / "plain.txt"));
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\PLAIN.TXT").error(), DosError::FileNotFound);
  EXPECT_EQ(testing::DeleteNamedFile(host_.files, "C:\\NONE\\PLAIN.TXT").error(), DosError::PathNotFound);
  EXPECT_TRUE(std::filesystem::exists(hidden));
}

TEST_F(HostFiles, KeepsAStampSetBeforeLaterWritesAndTheClose) {
  // A DOS stamp carries no time zone and is taken as local time. With UTC as local time, the host
  // time checked below is the same on any machine.
  testing::UseUtcAsLocalTime();
  auto handle = host_.files.CreateFile("C:\\STAMPED.TXT", 0);
  ASSERT_TRUE(handle.has_value());
  // Hours, minutes and seconds are packed in 5, 6 and 5 bits, with seconds in steps of two: 29
  // stands for 58. The date counts years from 1980, so 19 is 1999.
  const DosFileStamp stamp{static_cast<std::uint16_t>(23 << 11 | 59 << 5 | 29),
                           static_cast<std::uint16_t>(19 << 9 | 12 << 5 | 31)};  // 1999-12-31 23:59:58
  ASSERT_TRUE(host_.files.SetFileStamp(*handle, stamp).has_value());
  // A host write sets the modification time to now, so the stamp survives only if it outlasts this
  // write and the close.
  ASSERT_EQ(host_.files.WriteFile(*handle, Bytes("written after the stamp")), 23);
  EXPECT_EQ(host_.files.GetFileStamp(*handle), stamp);
  ASSERT_TRUE(host_.files.CloseFile(*handle).has_value());

  struct stat status{};
  ASSERT_EQ(::stat((drive_ / "STAMPED.TXT").c_str(), &status), 0);
  // 2000-01-01 00:00:00 UTC is 946,684,800, and the stamp lies two seconds before it.
  EXPECT_EQ(status.st_mtim.tv_sec, 946684798);
  auto reader = host_.files.OpenFile("C:\\STAMPED.TXT", OpenAccess::Read);
  ASSERT_TRUE(reader.has_value());
  // A second handle, opened after the first was closed, has to get the stamp from the file itself.
  EXPECT_EQ(host_.files.GetFileStamp(*reader), stamp);
  EXPECT_TRUE(host_.files.CloseFile(*reader).has_value());
}

TEST_F(HostFiles, IdentifiesAFileWhateverThePathSays) {
  drive_.Put("in/files.bbs");
  auto handle = host_.files.OpenFile("C:\\IN\\FILES.BBS", OpenAccess::Read);
  ASSERT_TRUE(handle.has_value());
  const auto open = host_.files.IdentifyOpenFile(*handle);
  ASSERT_TRUE(open.has_value());
  EXPECT_EQ(*open, IdentityOf(drive_ / "in/files.bbs"));
  // The open handle, the DOS path and a host path with a detour through `..` lead to one identity,
  // so it can tell whether two paths mean the same file.
  EXPECT_EQ(host_.files.IdentifyPath((drive_ / "in/../in/files.bbs").string()), open);
  EXPECT_NE(host_.files.IdentifyPath("C:\\IN"), open);
  EXPECT_EQ(host_.files.GetDeviceOutputStatus(*handle), 0xFF);
  EXPECT_TRUE(host_.files.CloseFile(*handle).has_value());
}

TEST_F(HostFiles, OpensTheExpandedMemoryDeviceOnlyWithAManager) {
  // With this file in place, FileNotFound shows that the name is kept for the device and does not
  // fall through to the drive, with or without a drive letter.
  drive_.Put("EMMXXXX0", "a host file of that name is never opened");
  EXPECT_EQ(host_.files.OpenFile("EMMXXXX0", OpenAccess::Read).error(), DosError::FileNotFound);
  EXPECT_EQ(host_.files.OpenFile("C:\\EMMXXXX0", OpenAccess::Read).error(), DosError::FileNotFound);

  testing::ExpandedMemorySimulator manager(0x40, 4);
  testing::HostWithManager withManager(manager);
  auto device = withManager.files.OpenFile("emmxxxx0", OpenAccess::Read);
  ASSERT_TRUE(device.has_value());
  EXPECT_TRUE(withManager.files.GetDeviceOutputStatus(*device).has_value());
  EXPECT_TRUE(withManager.files.CloseFile(*device).has_value());
}

// /proc/self/mem reads and writes the program's own memory. A transfer that runs from a mapped
// page into an unmapped one moves the bytes before the gap and then fails with EIO, as a disk
// does at a bad sector in the middle of a read or write.
class HostMediaFault : public ::testing::Test {
 protected:
  // A seek offset is a signed 32-bit number, at most 0x7FFFFFFF, so the address must lie below
  // that.
  static constexpr std::uintptr_t kMappedAt = 0x30000000;  // reachable by a 32-bit seek

  void SetUp() override {
    page_ = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    // Two pages are mapped and the second is given back below, which makes sure of a gap right
    // after the first. The flag keeps an existing mapping from being replaced. Kernels that do not
    // know it take the address as a mere hint, so the result is compared with the address and not
    // just with MAP_FAILED.
    void* mapped = ::mmap(reinterpret_cast<void*>(kMappedAt), 2 * page_, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (mapped != reinterpret_cast<void*>(kMappedAt)) GTEST_SKIP() << "no mapping at the fixed address";
    // Set before the next assertion can leave SetUp, so that TearDown still unmaps the page.
    mapped_ = true;
    ASSERT_EQ(::munmap(reinterpret_cast<void*>(kMappedAt + page_), page_), 0);
    auto memory = host_.files.OpenFile("/proc/self/mem", OpenAccess::ReadWrite);
    if (!memory) GTEST_SKIP() << "/proc/self/mem cannot be opened";
    memory_ = *memory;
  }

  void TearDown() override {
    // TearDown also runs after a skip or a failure in SetUp, so it releases just what was really
    // acquired.
    if (memory_) (void)host_.files.CloseFile(*memory_);
    if (mapped_) ::munmap(reinterpret_cast<void*>(kMappedAt), page_);
  }

  // Called before each transfer, because nothing here relies on where a failed transfer leaves the
  // position.
  void PlaceAtTheMappedPage() {
    ASSERT_EQ(host_.files.SeekFile(*memory_, static_cast<std::int32_t>(kMappedAt), SeekOrigin::Start), kMappedAt);
  }

  HostDosServices host_;
  std::size_t page_ = 0;
  bool mapped_ = false;
  std::optional<FileHandle> memory_;
};

// A count short of what was asked means the end of the file to a reader and a full disk to a
// writer; a transfer cut by a device error must fail instead.
TEST_F(HostMediaFault, TransferCutByADeviceErrorFailsAsAWhole) {
  // With pages of 4,096 bytes, 8,192 are asked and the first 4,096 can be moved. The call must
  // give the error and not the count 4,096.
  std::vector<std::uint8_t> buffer(2 * page_, 'x');
  PlaceAtTheMappedPage();
  const auto read = host_.files.ReadFile(*memory_, buffer);
  ASSERT_FALSE(read.has_value()) << "read " << *read << " bytes";
  EXPECT_EQ(read.error(), DosError::FailedOnDeviceError);
  EXPECT_EQ(host_.deviceErrors.LastError(), DeviceError::ReadFault);

  PlaceAtTheMappedPage();
  const auto written = host_.files.WriteFile(*memory_, buffer);
  ASSERT_FALSE(written.has_value()) << "wrote " << *written << " bytes";
  EXPECT_EQ(written.error(), DosError::FailedOnDeviceError);
  // The failed read left ReadFault behind, so WriteFault shows that the write reported its own
  // error.
  EXPECT_EQ(host_.deviceErrors.LastError(), DeviceError::WriteFault);
}

}  // namespace
}  // namespace kovalix
