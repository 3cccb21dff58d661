// The buffered copy over the host's files, watched by services that note its calls: the buffer it
// takes, its reads and writes, its results and what a failed copy leaves; and the part the host
// copies itself.
#include "fileutil/buffered_copy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/host/services.h"
#include "tests/support/change_time.h"
#include "tests/support/console_recorder.h"
#include "tests/support/expanded_memory_simulator.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/host_entries.h"
#include "tests/support/host_with_manager.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ExpandedMemoryFunction;
using testing::ExpandedMemorySimulator;

constexpr std::uint32_t kShippedPool = 4096;  // paragraphs handed back at start-up
constexpr std::size_t kChunk = 61440;

// Hands every file call on and notes what the copy asked of it. The host copies nothing between
// the files itself here, as where it cannot: every byte goes through the buffer, whose reads and
// writes are noted.
class RecordingFiles : public testing::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  struct Transfer {
    char kind;  // 'R' read, 'W' write
    std::size_t asked;
    std::size_t moved;
    friend bool operator==(const Transfer&, const Transfer&) = default;
  };

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    const auto handle = ForwardingFiles::OpenFile(path, access);
    opened.emplace_back(path);
    if (handle && path != "EMMXXXX0") opens.push_back(*handle);
    return handle;
  }
  DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) override {
    const auto handle = ForwardingFiles::OpenCopySource(path, snapshot);
    opened.emplace_back(path);
    if (handle) opens.push_back(*handle);
    return handle;
  }
  DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) override {
    opened.emplace_back(path);
    return ForwardingFiles::CreateCopyDestination(path, source);
  }
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override {
    const auto count = ForwardingFiles::ReadFile(handle, buffer);
    transfers.push_back({'R', buffer.size(), count.value_or(0)});
    return count;
  }
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override {
    const auto count = ForwardingFiles::WriteFile(handle, data);
    transfers.push_back({'W', data.size(), count.value_or(0)});
    return count;
  }
  DosResult<std::uint32_t> CopyRestOfFile(FileHandle, FileHandle) override { return std::uint32_t{0}; }
  DosStatus CloseFile(FileHandle handle) override {
    closed.push_back(handle);
    return ForwardingFiles::CloseFile(handle);
  }
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override {
    ++stampsSet;
    return ForwardingFiles::SetFileStamp(handle, stamp);
  }

  void Forget() {
    transfers.clear();
    opened.clear();
    opens.clear();
    closed.clear();
    stampsSet = 0;
  }

  std::vector<Transfer> transfers;
  std::vector<std::string> opened;  // every path opened or created, the manager's device included
  std::vector<FileHandle> opens;    // handles of opened files
  std::vector<FileHandle> closed;
  int stampsSet = 0;
};

// Hands every manager call on and counts the page mappings.
class CountingMappings : public testing::ForwardingExpandedMemory {
 public:
  using ForwardingExpandedMemory::ForwardingExpandedMemory;

  std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) override {
    ++mappings;
    return ForwardingExpandedMemory::MapPage(physicalPage, logicalPage, handle);
  }

  int mappings = 0;
};

// The services with the files recorded and the mappings counted.
class RecordingServices {
 public:
  explicit RecordingServices(const DosServices& target)
      : files(target.files),
        expandedMemory(target.expandedMemory),
        services{target.console,  files,        target.search, target.memory,
                 expandedMemory, target.clock, target.deviceErrors} {}

  RecordingFiles files;
  CountingMappings expandedMemory;
  DosServices services;
};

// Nothing but the manager's device was opened or created.
bool OpenedNoFile(const RecordingServices& services) {
  return std::ranges::all_of(services.files.opened, [](const std::string& path) { return path == "EMMXXXX0"; });
}

std::string PatternBytes(std::size_t size) {
  std::string bytes(size, '\0');
  std::uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 16);
  }
  return bytes;
}

// 3 February 2001, 04:05:06 local time: a stamp DOS can hold exactly (even seconds).
std::time_t SampleTime() {
  std::tm local{};
  local.tm_year = 101;
  local.tm_mon = 1;
  local.tm_mday = 3;
  local.tm_hour = 4;
  local.tm_min = 5;
  local.tm_sec = 6;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::time_t HostTime(const std::string& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_mtime;
}

class BufferedCopyTest : public ::testing::Test {
 protected:
  void GivePool(std::uint32_t paragraphs) { host_.memory.ReleaseProgramMemory(paragraphs); }
  void InstallManager(std::uint16_t freePages, std::uint8_t version = 0x40,
                      std::map<ExpandedMemoryFunction, std::uint8_t> failures = {}) {
    manager_.Install(version, freePages, std::move(failures));
  }

  // A source file of this content, stamped with SampleTime().
  std::string MakeSource(const std::string& bytes, const std::string& name = "source.dat") {
    const std::string path = dir_ / name;
    testing::WriteFileBytes(path, bytes);
    testing::SetModifiedTime(path, SampleTime());
    return path;
  }

  UtilityResult Copy(std::int16_t mode, const std::string& source, const std::string& destination) {
    return CopyWith(services_.services, mode, source, destination);
  }
  static UtilityResult CopyWith(const DosServices& dos, std::int16_t mode, const std::string& source,
                                const std::string& destination) {
    UtilityResult result = -1;
    CopyFileBuffered(dos, mode, source + '\0', destination + '\0', result);
    return result;
  }

  // Copies a source of this content with the buffer in place and checks that it arrived whole,
  // with the source's time.
  void ExpectWholeCopy(std::int16_t mode, const std::string& bytes) {
    const std::string source = MakeSource(bytes);
    const std::string destination = dir_ / "dest.dat";
    EXPECT_EQ(Copy(mode, source, destination), 0);
    EXPECT_TRUE(testing::ReadFileBytes(destination) == bytes) << "the destination differs from the source";
    EXPECT_EQ(HostTime(destination), SampleTime());
  }

  // The sizes of the reads ('R') or writes ('W'), asked or moved.
  std::vector<std::size_t> Sizes(char kind, bool moved) const {
    std::vector<std::size_t> sizes;
    for (const auto& transfer : services_.files.transfers) {
      if (transfer.kind == kind) sizes.push_back(moved ? transfer.moved : transfer.asked);
    }
    return sizes;
  }
  // Reads and writes in the order made, e.g. "RRRWWW".
  std::string TransferOrder() const {
    std::string order;
    for (const auto& transfer : services_.files.transfers) order += transfer.kind;
    return order;
  }

  testing::TempDir dir_;
  testing::ManagerSlot manager_;
  testing::HostWithManager host_{manager_};
  testing::FaultyDosServices faults_{host_.Services()};
  RecordingServices services_{faults_.Services()};
};

TEST_F(BufferedCopyTest, EmptySourceGivesEmptyDestinationWithItsTime) {
  GivePool(kShippedPool);
  ExpectWholeCopy(0, "");
  EXPECT_EQ(Sizes('W', false), std::vector<std::size_t>{});
}

// Room is reserved for a source of 1 MiB and more and the rest given back before the copy takes
// its name, which must not cost it the source's time.
TEST_F(BufferedCopyTest, LargeSourceKeepsItsTimeOnceItsRoomIsGivenBack) {
  GivePool(kShippedPool);
  ExpectWholeCopy(0, PatternBytes(2 * 1024 * 1024 + 1));
}

TEST_F(BufferedCopyTest, OneChunkOfExactlyTheBufferTakesTwoCycles) {
  GivePool(kShippedPool);
  ExpectWholeCopy(0, PatternBytes(kChunk));
  EXPECT_EQ(TransferOrder(), "RWR");
  EXPECT_EQ(Sizes('R', true), (std::vector<std::size_t>{kChunk, 0}));
}

TEST_F(BufferedCopyTest, ConventionalBufferOfSeveralChunksFillsThemAllBeforeWriting) {
  GivePool(3 * 3840 + 500);  // three chunks; the rest of the block stays idle
  ExpectWholeCopy(1, PatternBytes(7 * kChunk + 1000));
  EXPECT_EQ(TransferOrder(), "RRRWWWRRRWWWRRWW");
  EXPECT_EQ(Sizes('W', false).back(), 1000u);
  EXPECT_EQ(std::ranges::max(Sizes('R', false)), kChunk);
}

TEST_F(BufferedCopyTest, SmallBlockIsOneChunkOfItsWholeSize) {
  GivePool(300);
  ExpectWholeCopy(1, PatternBytes(10000));
  EXPECT_EQ(Sizes('R', false), (std::vector<std::size_t>{4800, 4800, 4800}));
  EXPECT_EQ(Sizes('W', false), (std::vector<std::size_t>{4800, 4800, 400}));
}

TEST_F(BufferedCopyTest, ExpandedBufferCopiesInSeveralCycles) {
  InstallManager(6);  // a full window and a window of two pages: 92,160 bytes a cycle
  ExpectWholeCopy(2, PatternBytes(300000));
  EXPECT_EQ(TransferOrder(), "RRWWRRWWRRWWRW");
}

TEST_F(BufferedCopyTest, ExpandedBufferOfOneWindowEndsOnAnEmptyRead) {
  InstallManager(2);
  ExpectWholeCopy(2, PatternBytes(3 * 30720));
  EXPECT_EQ(Sizes('R', true), (std::vector<std::size_t>{30720, 30720, 30720, 0}));
}

TEST_F(BufferedCopyTest, FivePagesReadAFullWindowAndOnePageThenTheRest) {
  InstallManager(5);
  ExpectWholeCopy(2, PatternBytes(100000));
  EXPECT_EQ(Sizes('R', true), (std::vector<std::size_t>{61440, 15360, 23200}));
  EXPECT_EQ(Sizes('W', false), (std::vector<std::size_t>{61440, 15360, 23200}));
}

TEST_F(BufferedCopyTest, ModeZeroPrefersExpandedMemoryOnlyWhenItOffersMore) {
  struct Case {
    std::uint16_t freePages;
    bool expanded;
  };
  // The 4,096-paragraph block counts as 4 units of 16 KiB.
  constexpr Case kCases[] = {{20, true}, {5, true}, {4, false}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.freePages);
    ExpandedMemorySimulator manager(0x40, c.freePages);
    testing::HostWithManager host(manager);
    RecordingServices services(host.Services());
    host.memory.ReleaseProgramMemory(kShippedPool);
    const std::string source = MakeSource(PatternBytes(70000));
    EXPECT_EQ(CopyWith(services.services, 0, source, dir_ / "dest.dat"), 0);
    EXPECT_EQ(services.expandedMemory.mappings > 0, c.expanded);
    EXPECT_EQ(host.expandedMemory.GetUnallocatedPageCount().value, c.freePages) << "the pages are given back";
    EXPECT_EQ(host.memory.AllocateMemory(65535).error().largestBlock, kShippedPool) << "the block is given back";
  }
}

TEST_F(BufferedCopyTest, ModeZeroFallsBackToExpandedMemoryWithoutConventionalMemory) {
  InstallManager(3);
  ExpectWholeCopy(0, PatternBytes(100000));
  EXPECT_GT(services_.expandedMemory.mappings, 0);
}

TEST_F(BufferedCopyTest, ModeZeroKeepsConventionalMemoryWhenTheManagerFails) {
  GivePool(kShippedPool);
  InstallManager(20, 0x40, {{ExpandedMemoryFunction::GetPageFrame, 0x80}});
  ExpectWholeCopy(0, PatternBytes(100000));
  EXPECT_EQ(services_.expandedMemory.mappings, 0);
  EXPECT_EQ(host_.expandedMemory.GetUnallocatedPageCount().value, 20);
}

TEST_F(BufferedCopyTest, NoBufferOpensNoFile) {
  struct Case {
    const char* what;
    std::int16_t mode;
    std::uint32_t pool;
    UtilityResult result;
  };
  constexpr Case kCases[] = {
      {"mode 1, a block below 4,096 bytes", 1, 255, 264},
      {"mode 2 without a manager", 2, kShippedPool, 2},
      {"mode 0 without either", 0, 255, 2},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    HostDosServices host;
    RecordingServices services(host.Services());
    host.memory.ReleaseProgramMemory(c.pool);
    const std::string source = MakeSource("data");
    EXPECT_EQ(CopyWith(services.services, c.mode, source, dir_ / "dest.dat"), c.result);
    EXPECT_TRUE(OpenedNoFile(services));
    EXPECT_FALSE(fs::exists(dir_ / "dest.dat"));
    EXPECT_EQ(host.memory.AllocateMemory(65535).error().largestBlock, c.pool);
  }
}

TEST_F(BufferedCopyTest, ExpandedMemoryFailuresAreTheResult) {
  struct Case {
    const char* what;
    std::uint8_t version;
    std::uint16_t freePages;
    std::map<ExpandedMemoryFunction, std::uint8_t> failures;
    UtilityResult result;
  };
  const Case cases[] = {
      {"version 3.1", 0x31, 8, {}, 0x31},
      // 256 x 0 + 0 would read as success, and the move pass would delete a source never copied.
      {"version 0.0", 0x00, 8, {}, 513},
      {"version query failing", 0x31, 8, {{ExpandedMemoryFunction::GetVersion, 0x80}}, static_cast<UtilityResult>(0x8031)},
      {"page count failing", 0x40, 8, {{ExpandedMemoryFunction::GetUnallocatedPageCount, 0x81}}, 0x81},
      {"no free page", 0x40, 0, {}, 512},
      {"allocation failing", 0x40, 8, {{ExpandedMemoryFunction::AllocatePages, 0x85}}, 0x85},
      {"page frame failing", 0x40, 8, {{ExpandedMemoryFunction::GetPageFrame, 0x80}}, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpandedMemorySimulator manager(c.version, c.freePages, c.failures);
    testing::HostWithManager host(manager);
    RecordingServices services(host.Services());
    EXPECT_EQ(CopyWith(services.services, 2, MakeSource("data"), dir_ / "dest.dat"), c.result);
    EXPECT_TRUE(OpenedNoFile(services));
  }
}

TEST_F(BufferedCopyTest, FailedMappingEndsTheCopyWithItsStatus) {
  InstallManager(8, 0x40, {{ExpandedMemoryFunction::MapPage, 0x8B}});
  const std::string bytes = PatternBytes(1000);
  const std::string source = MakeSource(bytes);
  const std::string destination = dir_ / "dest.dat";
  EXPECT_EQ(Copy(2, source, destination), 0x8B);
  EXPECT_FALSE(fs::exists(destination));
  EXPECT_TRUE(testing::ReadFileBytes(source) == bytes);
  EXPECT_EQ(host_.expandedMemory.GetUnallocatedPageCount().value, 8);
}

TEST_F(BufferedCopyTest, ExistingDestinationIsReplaced) {
  GivePool(kShippedPool);
  testing::WriteFileBytes(dir_ / "dest.dat", PatternBytes(200000));
  ExpectWholeCopy(0, "short");
}

TEST_F(BufferedCopyTest, ReadOnlySourceGivesAnOrdinaryDestination) {
  GivePool(kShippedPool);
  const std::string source = MakeSource("guarded");
  testing::MakeReadOnly(source);
  testing::SetModifiedTime(source, SampleTime());
  const std::string destination = dir_ / "dest.dat";
  EXPECT_EQ(Copy(0, source, destination), 0);
  EXPECT_NE(fs::status(destination).permissions() & fs::perms::owner_write, fs::perms::none);
  EXPECT_EQ(HostTime(destination), SampleTime());
}

TEST_F(BufferedCopyTest, MissingSourceCreatesNoDestination) {
  GivePool(kShippedPool);
  EXPECT_EQ(Copy(0, dir_ / "absent.dat", dir_ / "dest.dat"), 258);
  EXPECT_FALSE(fs::exists(dir_ / "dest.dat"));
  EXPECT_EQ(services_.files.stampsSet, 0);
}

TEST_F(BufferedCopyTest, DestinationThatCannotBeCreatedLeavesTheSourceClosedAndUnchanged) {
  struct Case {
    const char* destination;
    UtilityResult result;
  };
  constexpr Case kCases[] = {{"nodir/dest.dat", 259}, {"readonly.dat", 261}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.destination);
    GivePool(kShippedPool);
    services_.files.Forget();
    const std::string bytes = PatternBytes(5000);
    const std::string source = MakeSource(bytes);
    testing::WriteFileBytes(dir_ / "readonly.dat", "kept");
    fs::permissions(dir_ / "readonly.dat", fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_EQ(Copy(0, source, dir_ / c.destination), c.result);
    ASSERT_EQ(services_.files.opens.size(), 1u);
    EXPECT_EQ(services_.files.closed, services_.files.opens);
    EXPECT_TRUE(testing::ReadFileBytes(source) == bytes);
    EXPECT_EQ(HostTime(source), SampleTime());
    EXPECT_EQ(testing::ReadFileBytes(dir_ / "readonly.dat"), "kept");
    fs::permissions(dir_ / "readonly.dat", fs::perms::owner_write, fs::perm_options::add);
    ASSERT_TRUE(host_.memory.ReclaimProgramMemory(kShippedPool));
  }
}

// The bytes written so far never take the listed name: a file there keeps its bytes, and no
// other name is left behind.
TEST_F(BufferedCopyTest, FullDiskGives10AndLeavesTheDestinationAsItWas) {
  for (const bool existed : {false, true}) {
    SCOPED_TRACE(existed ? "the destination existed" : "no destination before");
    testing::TempDir dir;
    HostDosServices host;
    testing::FaultyDosServices faults(host.Services());
    host.memory.ReleaseProgramMemory(kShippedPool);
    faults.LimitWrittenBytes(100000);
    const std::string bytes = PatternBytes(200000);
    const std::string source = dir / "source.dat";
    testing::WriteFileBytes(source, bytes);
    fs::create_directory(dir / "out");
    if (existed) testing::WriteFileBytes(dir / "out/dest.dat", "the good old file");
    EXPECT_EQ(CopyWith(faults.Services(), 0, source, dir / "out/dest.dat"), 10);
    if (existed) {
      EXPECT_EQ(testing::ReadFileBytes(dir / "out/dest.dat"), "the good old file");
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(dir / "out"), fs::directory_iterator()), existed ? 1 : 0);
    EXPECT_TRUE(testing::ReadFileBytes(source) == bytes);
    EXPECT_EQ(host.memory.AllocateMemory(65535).error().largestBlock, kShippedPool);
  }
}

TEST_F(BufferedCopyTest, SecondCopyFailingAtItsCreateClosesOnlyItsOwnSource) {
  GivePool(kShippedPool);
  const std::string first = MakeSource("first", "first.dat");
  const std::string second = MakeSource("second", "second.dat");
  ASSERT_EQ(Copy(0, first, dir_ / "copy.dat"), 0);
  services_.files.Forget();
  EXPECT_EQ(Copy(0, second, dir_ / "nodir/copy.dat"), 259);
  ASSERT_EQ(services_.files.opens.size(), 1u);
  EXPECT_EQ(services_.files.closed, services_.files.opens);
  EXPECT_EQ(services_.files.stampsSet, 0);
  EXPECT_EQ(testing::ReadFileBytes(dir_ / "copy.dat"), "first");
}

TEST_F(BufferedCopyTest, SourceAsItsOwnDestinationIsRefusedAndLeftIntact) {
  GivePool(kShippedPool);
  const std::string bytes = PatternBytes(70000);
  const std::string source = MakeSource(bytes, "same.dat");
  fs::create_hard_link(source, dir_ / "alias.dat");
  std::string dosSpelling = dir_.path().string() + "/SAME.DAT";
  std::ranges::replace(dosSpelling, '/', '\\');
  const std::string spellings[] = {source, dosSpelling, dir_ / "alias.dat"};
  for (const std::string& destination : spellings) {
    SCOPED_TRACE(destination);
    EXPECT_EQ(Copy(0, source, destination), 288);
    EXPECT_TRUE(testing::ReadFileBytes(source) == bytes);
    EXPECT_EQ(HostTime(source), SampleTime());
  }
}

// Another program at work on the source while it is copied: once the first read has been made,
// it renames a new file over the source's name, renames the source away, or adds to it.
class BusySourceFiles : public testing::ForwardingFiles {
 public:
  BusySourceFiles(FileServices& target, std::function<void()> meddle)
      : ForwardingFiles(target), meddle_(std::move(meddle)) {}

  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override {
    const auto count = ForwardingFiles::ReadFile(handle, buffer);
    if (meddle_) std::exchange(meddle_, nullptr)();
    return count;
  }

 private:
  std::function<void()> meddle_;
};

// Adds text to the file as another program would. Where the copy holds a lease on it, the open
// for writing breaks the lease and the writer waits until the copy lets go of it: here the open
// fails at once, which breaks the lease all the same, and a thread of the writer's own waits and
// adds the text.
void AddAsAnotherProgram(const std::string& path, const std::string& text, std::thread& writer) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    writer = std::thread([path, text] { std::ofstream(path, std::ios::app) << text; });
    return;
  }
  EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  ::close(fd);
}

TEST_F(BufferedCopyTest, SourceReplacedOrGrownDuringTheCopyIsNoWholeCopy) {
  // One read takes the whole source, so what is done after it is done behind the copy's back.
  const std::string bytes = PatternBytes(1000);
  std::thread writer;
  struct Case {
    const char* what;
    std::function<void(const std::string& source)> meddle;
    std::string sourceAfter;
  };
  const Case kCases[] = {
      {"replaced",
       [this](const std::string& source) {
         testing::WriteFileBytes(dir_ / "upload.tmp", "a newer upload");
         fs::rename(dir_ / "upload.tmp", source);
       },
       "a newer upload"},
      {"renamed away", [this](const std::string& source) { fs::rename(source, dir_ / "elsewhere.dat"); }, ""},
      {"grown", [&writer](const std::string& source) { AddAsAnotherProgram(source, "more", writer); }, bytes + "more"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const std::string source = MakeSource(bytes);
    HostDosServices host;
    host.memory.ReleaseProgramMemory(kShippedPool);
    BusySourceFiles busy(host.files, [&] { c.meddle(source); });
    EXPECT_EQ(CopyWith(testing::WithFiles(host.Services(), busy), 0, source, dir_ / "dest.dat"), 288);
    if (writer.joinable()) writer.join();
    if (!c.sourceAfter.empty()) {
      EXPECT_TRUE(testing::ReadFileBytes(source) == c.sourceAfter) << "the source is left as the other program made it";
    }
  }
}

TEST_F(BufferedCopyTest, DeviceErrorDuringTheCopyIsTheResult) {
  struct Case {
    testing::AfterDeviceError after;
    UtilityResult result;
  };
  // A call that goes on after the device error gives its number; one that fails gives 256 + 83.
  constexpr Case kCases[] = {{testing::AfterDeviceError::Proceed, 11}, {testing::AfterDeviceError::Fail, 256 + 83}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.result);
    HostDosServices host;
    testing::FaultyDosServices faults(host.Services());
    host.memory.ReleaseProgramMemory(kShippedPool);
    faults.RaiseDeviceErrorOn(testing::DosCall::ReadFile, 1, DeviceError::ReadFault, c.after);
    const std::string destination = dir_ / "dest.dat";
    EXPECT_EQ(CopyWith(faults.Services(), 0, MakeSource(PatternBytes(100000)), destination), c.result);
    EXPECT_FALSE(fs::exists(destination));
    EXPECT_EQ(host.deviceErrors.Handler(), nullptr) << "the guard is removed";
  }
}

}  // namespace
}  // namespace kovalix

namespace kovalix {
namespace {

// Counts the buffer's reads and writes and what the host copied between the files itself.
class CountingTransfers : public testing::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override {
    const auto count = ForwardingFiles::ReadFile(handle, buffer);
    readBytes += count.value_or(0);
    ++reads;
    return count;
  }
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override {
    ++writes;
    return ForwardingFiles::WriteFile(handle, data);
  }
  DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) override {
    const auto copied = ForwardingFiles::CopyRestOfFile(destination, source);
    hostCopied += copied.value_or(0);
    return copied;
  }

  int reads = 0;
  int writes = 0;
  std::uint64_t readBytes = 0;
  std::uint64_t hostCopied = 0;
};

// Whether the two files hold the same bytes, read a piece at a time.
bool SameBytes(const fs::path& a, const fs::path& b) {
  std::ifstream first(a, std::ios::binary);
  std::ifstream second(b, std::ios::binary);
  std::vector<char> x(1 << 20);
  std::vector<char> y(1 << 20);
  while (first && second) {
    first.read(x.data(), static_cast<std::streamsize>(x.size()));
    second.read(y.data(), static_cast<std::streamsize>(y.size()));
    if (first.gcount() != second.gcount() || !std::equal(x.begin(), x.begin() + first.gcount(), y.begin())) return false;
  }
  return first.eof() && second.eof();
}

struct stat StatusOf(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status;
}

// A file of size bytes that holds data only in the given pieces, the rest holes.
void MakeSparse(const fs::path& path, off_t size, const std::vector<std::pair<off_t, std::string>>& pieces) {
  testing::WriteFileBytes(path, "");
  fs::resize_file(path, static_cast<std::uintmax_t>(size));
  std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
  for (const auto& [offset, bytes] : pieces) {
    file.seekp(offset);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
}

class HostCopyTest : public ::testing::Test {
 protected:
  HostCopyTest() { host_.memory.ReleaseProgramMemory(kShippedPool); }

  UtilityResult CopyThrough(FileServices& files, const fs::path& source, const fs::path& destination) {
    UtilityResult result = -1;
    CopyFileBuffered(testing::WithFiles(host_.Services(), files), 0, source.string() + '\0',
                     destination.string() + '\0', result);
    return result;
  }

  testing::TempDir dir_;
  HostDosServices host_;
};

// Where the host can copy between the files, it copies the whole source, and the buffer's one
// read finds the end: nothing passes through the buffer, and the copy is whole and stamped as
// ever, also where room was reserved for it.
TEST_F(HostCopyTest, TheHostCopiesTheWholeSourceAndTheBufferFindsItsEnd) {
  for (const std::size_t size : {std::size_t{1}, kChunk, std::size_t{3 * 1024 * 1024 + 7}}) {
    SCOPED_TRACE(size);
    // A source of its own for each copy: the host holds the last one's lease on its source. It is
    // another program's new file, made once the directory's clock has left the tick of the last
    // copy's link: one made in that tick passes for the program's own change and is not seen.
    const fs::path source = dir_ / ("source" + std::to_string(size));
    testing::WaitForANewChangeTime(dir_.path());
    testing::WriteFileBytes(source, PatternBytes(size));
    testing::SetModifiedTime(source, SampleTime());
    CountingTransfers counting(host_.files);
    EXPECT_EQ(CopyThrough(counting, source, dir_ / "dest.dat"), 0);
    EXPECT_TRUE(SameBytes(source, dir_ / "dest.dat"));
    EXPECT_EQ(HostTime(dir_ / "dest.dat"), SampleTime());
    EXPECT_EQ(counting.hostCopied, size);
    EXPECT_EQ(counting.reads, 1);
    EXPECT_EQ(counting.readBytes, 0);
    EXPECT_EQ(counting.writes, 0);
  }
}

// Where the host cannot copy (the call fails, or the files lie on different file systems), the
// buffer copies the whole source.
TEST_F(HostCopyTest, WhereTheHostCannotCopyTheBufferCopiesItAll) {
  const std::string bytes = PatternBytes(3 * kChunk + 5);
  {
    SCOPED_TRACE("the host's copy fails");
    testing::FaultyDosServices faults(host_.Services());
    faults.FailCall(testing::DosCall::CopyRestOfFile, 1, DosError::GeneralFailure);
    CountingTransfers counting(faults.files);
    testing::WriteFileBytes(dir_ / "source.dat", bytes);
    EXPECT_EQ(CopyThrough(counting, dir_ / "source.dat", dir_ / "dest.dat"), 0);
    EXPECT_TRUE(testing::ReadFileBytes(dir_ / "dest.dat") == bytes);
    EXPECT_EQ(counting.readBytes, bytes.size());
  }
  fs::create_directory(dir_ / "tmpfs");
  const testing::SmallDisk other(dir_ / "tmpfs", "1m");
  if (!other.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << other.Refusal();
  SCOPED_TRACE("the source on another file system");
  testing::WriteFileBytes(dir_ / "tmpfs/source.dat", bytes);
  CountingTransfers counting(host_.files);
  EXPECT_EQ(CopyThrough(counting, dir_ / "tmpfs/source.dat", dir_ / "other.dat"), 0);
  EXPECT_TRUE(testing::ReadFileBytes(dir_ / "other.dat") == bytes);
  EXPECT_EQ(counting.hostCopied + counting.readBytes, bytes.size());
}

// A disk that fills while the host copies: the host stops short, the buffer goes on from there
// and its write meets the full disk, which gives 10 as it did without the host's copy. Nothing is
// left behind.
TEST_F(HostCopyTest, ADiskThatFillsDuringTheHostsCopyGives10) {
  fs::create_directory(dir_ / "disk");
  const testing::SmallDisk small(dir_ / "disk", "1m");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  testing::WriteFileBytes(dir_ / "disk/source.dat", PatternBytes(700 * 1024));
  CountingTransfers counting(host_.files);
  EXPECT_EQ(CopyThrough(counting, dir_ / "disk/source.dat", dir_ / "disk/dest.dat"), 10);
  EXPECT_GT(counting.hostCopied, 0u);
  EXPECT_GT(counting.writes, 0);
  EXPECT_EQ(testing::NamesIn(dir_ / "disk"), std::vector<std::string>{"source.dat"});
}

// Holes stay holes: the copy of a sparse file holds its bytes in no more blocks than the source,
// wherever its holes lie, at its start or its end.
TEST_F(HostCopyTest, ASparseSourceKeepsItsHoles) {
  constexpr off_t kSize = 64 * 1024 * 1024;
  struct Case {
    const char* what;
    std::vector<std::pair<off_t, std::string>> pieces;
  };
  const Case kCases[] = {
      {"data at the start and in the middle, a hole at the end", {{0, PatternBytes(4096)}, {kSize / 2, "middle"}}},
      {"a hole at the start, data at the end", {{kSize - 5000, PatternBytes(5000)}}},
      {"nothing but a hole", {}},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    const fs::path source = dir_ / (std::to_string(&c - kCases) + ".img");
    MakeSparse(source, kSize, c.pieces);
    if (StatusOf(source).st_blocks * 512 >= kSize) GTEST_SKIP() << "this file system keeps no holes";
    EXPECT_EQ(CopyThrough(host_.files, source, dir_ / "copy.img"), 0);
    EXPECT_EQ(StatusOf(dir_ / "copy.img").st_size, kSize);
    EXPECT_LE(StatusOf(dir_ / "copy.img").st_blocks, StatusOf(source).st_blocks * 11 / 10);
    EXPECT_TRUE(SameBytes(source, dir_ / "copy.img"));
  }
}

}  // namespace
}  // namespace kovalix
