// The services of a dry run: the host's files and search over the planning actions, each call
// answering as the host's would after the run's earlier calls, which the host never sees.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <string>

#include "platform/host/services.h"
#include "platform/planning/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/named_delete.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

using testing::DriveC;
using testing::IdentityOf;

DosStatus StatusOf(const DosResult<FileHandle>& opened) {
  if (opened) return {};
  return std::unexpected(opened.error());
}

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

class PlanningServices : public ::testing::Test {
 protected:
  PlanningServices() {
    std::filesystem::create_directories(drive_ / "out");
    drive_.Put("in/FOO.ZIP", "upper");
    drive_.Put("in/foo.zip", "lower case");
    before_ = testing::TreeSnapshot(drive_.path());
  }
  ~PlanningServices() override { EXPECT_EQ(testing::TreeSnapshot(drive_.path()), before_); }

  std::string Read(FileHandle handle) {
    std::array<std::uint8_t, 64> buffer{};
    const auto count = files_.ReadFile(handle, buffer);
    return count ? std::string(reinterpret_cast<const char*>(buffer.data()), *count) : "error";
  }

  DriveC drive_;
  std::string before_;
  HostDosServices host_;
  PlanningDosServices planning_{host_};
  FileServices& files_ = planning_.files;
  SearchServices& search_ = planning_.search;
};

// A source deleted by the plan is gone for the later calls, which then find its case twin; its
// copy is found in OUTPUTDIR under any case, with the size and stamp of the source, as a new file.
TEST_F(PlanningServices, LaterCallsMeetTheChangesOfEarlierOnes) {
  const auto snapshot = files_.TakeFileSnapshot("C:\\IN\\FOO.ZIP");
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->size, 5u);
  ASSERT_EQ(files_.DeleteUnchangedFile("C:\\IN\\FOO.ZIP", *snapshot), UnchangedDelete::Deleted);
  EXPECT_EQ(files_.IdentifyPath("C:\\IN\\FOO.ZIP"), IdentityOf(drive_ / "in/foo.zip"));

  const auto source = files_.OpenCopySource("C:\\IN\\FOO.ZIP", nullptr);
  ASSERT_TRUE(source.has_value());
  const auto destination = files_.CreateCopyDestination("C:\\OUT\\FOO.ZIP", *source);
  ASSERT_TRUE(destination.has_value());
  // The copy takes the source's size, and not one byte of it: the source is left at its end.
  ASSERT_EQ(files_.CopyRestOfFile(*destination, *source), std::uint32_t{10});
  std::array<std::uint8_t, 64> buffer{};
  ASSERT_EQ(files_.ReadFile(*source, buffer), std::uint16_t{0});
  const auto stamp = files_.GetFileStamp(*source);
  ASSERT_TRUE(stamp.has_value());
  ASSERT_TRUE(files_.SetFileStamp(*destination, *stamp).has_value());
  EXPECT_FALSE(files_.IdentifyPath("C:\\OUT\\FOO.ZIP").has_value());  // out of sight until placed
  ASSERT_TRUE(files_.PlaceCopy(*destination).has_value());
  const auto copy = files_.IdentifyOpenFile(*destination);
  EXPECT_TRUE(files_.CloseFile(*destination).has_value());
  EXPECT_TRUE(files_.CloseFile(*source).has_value());

  EXPECT_EQ(files_.IdentifyPath("c:\\out\\foo.zip"), copy);
  EXPECT_NE(copy, IdentityOf(drive_ / "in/foo.zip"));
  std::array<std::uint8_t, kTransferAreaSize> area{};
  search_.SetTransferArea(area);
  ASSERT_TRUE(search_.FindFirst("C:\\OUT\\*.*", 0).has_value());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&area[kTransferAreaName])), "FOO.ZIP");
  EXPECT_EQ(area[kTransferAreaSize32], 10);
  EXPECT_EQ(area[kTransferAreaTime] | area[kTransferAreaTime + 1] << 8, stamp->time);
  EXPECT_EQ(search_.FindNext().error(), DosError::NoMoreFiles);
  ASSERT_TRUE(search_.FindFirst("C:\\IN\\*.ZIP", 0).has_value());
  EXPECT_EQ(area[kTransferAreaSize32], 10);  // only the twin is left
  EXPECT_EQ(search_.FindNext().error(), DosError::NoMoreFiles);
  // The regular files of each directory, as the plan left them.
  const auto input = search_.ListRegularFiles("C:\\IN");
  ASSERT_TRUE(input.has_value());
  ASSERT_EQ(input->size(), 1u);
  EXPECT_EQ((*input)[0].name, "foo.zip");
  const auto output = search_.ListRegularFiles("C:\\OUT");
  ASSERT_TRUE(output.has_value());
  ASSERT_EQ(output->size(), 1u);
  EXPECT_EQ((*output)[0].name, "FOO.ZIP");
  EXPECT_EQ((*output)[0].identity, copy);
}

// Text written to a file made or opened by the plan reads back as written, the host's own bytes
// where the writes left them.
TEST_F(PlanningServices, KeepsWhatIsWrittenToTextFiles) {
  drive_.Put("master.dir", "HELLO\x1a");
  before_ = testing::TreeSnapshot(drive_.path());
  const auto master = files_.OpenFile("C:\\MASTER.DIR", OpenAccess::ReadWrite);
  ASSERT_TRUE(master.has_value());
  ASSERT_EQ(files_.SeekFile(*master, -1, SeekOrigin::End), std::uint32_t{5});
  ASSERT_EQ(files_.WriteFile(*master, Bytes("XY")), std::uint16_t{2});
  ASSERT_EQ(files_.SeekFile(*master, 0, SeekOrigin::Start), std::uint32_t{0});
  EXPECT_EQ(Read(*master), "HELLOXY");
  // It is still the host's file, by its handle and by its name, a file of the plan's own though.
  EXPECT_EQ(files_.IdentifyOpenFile(*master), IdentityOf(drive_ / "master.dir"));
  EXPECT_EQ(files_.IdentifyPath("C:\\MASTER.DIR"), IdentityOf(drive_ / "master.dir"));
  EXPECT_TRUE(files_.CloseFile(*master).has_value());
  const auto snapshot = files_.TakeFileSnapshot("C:\\MASTER.DIR");
  ASSERT_TRUE(snapshot.has_value());
  EXPECT_EQ(snapshot->size, 7u);

  const auto made = files_.CreateFile("C:\\OUT\\NEW.TXT", 0);
  ASSERT_TRUE(made.has_value());
  ASSERT_EQ(files_.WriteFile(*made, Bytes("new")), std::uint16_t{3});
  EXPECT_TRUE(files_.CloseFile(*made).has_value());
  const auto again = files_.OpenFile("c:\\out\\new.txt", OpenAccess::Read);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(Read(*again), "new");
  EXPECT_TRUE(files_.CloseFile(*again).has_value());

  // A file the plan made is replaced as a host file is, though no host path names it.
  const auto replacement = files_.CreateReplacement("C:\\OUT\\NEW.TXT");
  ASSERT_TRUE(replacement.has_value());
  ASSERT_EQ(files_.WriteFile(*replacement, Bytes("newer")), std::uint16_t{5});
  ASSERT_TRUE(files_.CommitDataForMove(*replacement).has_value());
  ASSERT_TRUE(files_.PlaceCopy(*replacement).has_value());
  EXPECT_TRUE(files_.CloseFile(*replacement).has_value());
  const auto replaced = files_.OpenFile("C:\\OUT\\NEW.TXT", OpenAccess::Read);
  ASSERT_TRUE(replaced.has_value());
  EXPECT_EQ(Read(*replaced), "newer");
  EXPECT_TRUE(files_.CloseFile(*replaced).has_value());
}

// Each refusal is the host's own: the planning services give what the host's give, before the
// host's are asked.
TEST_F(PlanningServices, RefusesWhatTheHostRefuses) {
  std::filesystem::create_symlink(drive_ / "nowhere", drive_ / "out/dangling.dir");
  std::filesystem::create_symlink(drive_ / "nowhere", drive_ / "out/other.dir");
  ASSERT_EQ(::mkfifo((drive_ / "out/pipe.zip").c_str(), 0644), 0);
  drive_.Put("in/ro.zip", "r");
  ::chmod((drive_ / "in/ro.zip").c_str(), 0444);
  drive_.Put("in/dir/x", "x");
  before_ = testing::TreeSnapshot(drive_.path());

  struct Case {
    const char* what;
    DosStatus (*call)(FileServices& files);
  };
  const Case cases[] = {
      {"create over a dangling link",
       [](FileServices& f) { return StatusOf(f.CreateFile("C:\\OUT\\DANGLING.DIR", 0)); }},
      {"create over a dangling link in another case",
       [](FileServices& f) { return StatusOf(f.CreateFile("C:\\OUT\\Other.Dir", 0)); }},
      {"delete a read-only file", [](FileServices& f) { return testing::DeleteNamedFile(f, "C:\\IN\\RO.ZIP"); }},
      {"delete a directory", [](FileServices& f) { return testing::DeleteNamedFile(f, "C:\\IN\\DIR"); }},
      {"open a directory to copy", [](FileServices& f) { return StatusOf(f.OpenCopySource("C:\\IN\\DIR", nullptr)); }},
      {"copy over a pipe",
       [](FileServices& f) {
         const auto source = f.OpenCopySource("C:\\IN\\FOO.ZIP", nullptr);
         const DosStatus created = StatusOf(f.CreateCopyDestination("C:\\OUT\\PIPE.ZIP", *source));
         (void)f.CloseFile(*source);
         return created;
       }},
      {"open the manager's device",
       [](FileServices& f) { return StatusOf(f.OpenCopySource("C:\\IN\\EMMXXXX0", nullptr)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const DosStatus planned = c.call(files_);
    ASSERT_FALSE(planned.has_value());
    EXPECT_EQ(testing::TreeSnapshot(drive_.path()), before_);
    const DosStatus done = c.call(host_.files);
    ASSERT_FALSE(done.has_value());
    EXPECT_EQ(planned.error(), done.error());
  }
}

// The plan's run waits for a writer of a file it watches as long as the run would: five seconds,
// or --wait's where that is longer.
TEST(PlanningWaits, AWriterIsWaitedForAsLongAsTheRunWould) {
  using namespace std::chrono_literals;
  const struct {
    const char* what;
    std::optional<WaitTime> wait;
    WaitTime waited;
  } kCases[] = {{"no --wait", std::nullopt, 5s}, {"--wait 9", 9s, 9s}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    DriveC drive;
    drive.Put("FILES.BBS", "A.ZIP  a\r\n");
    testing::SteppedClock clock;
    HostDosServices host(&clock);
    host.files.SetWaitLimits(WaitLimitsFor(c.wait));
    PlanningDosServices planning(host);
    const auto listing = planning.files.OpenFile("C:\\FILES.BBS", OpenAccess::Read);
    ASSERT_TRUE(listing.has_value());
    const int writer = ::open((drive.path() / "FILES.BBS").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    const auto watched = planning.files.WatchForWriters(*listing, WriterWait::Bounded);
    ::close(writer);
    ASSERT_TRUE(watched.has_value());
    // Where the host offers no lease, nothing is waited for.
    if (*watched == WriterWatch::NotOffered) GTEST_SKIP() << "no read lease offered on this file system";
    EXPECT_EQ(*watched, WriterWatch::WriterOpen);
    EXPECT_EQ(clock.now, c.waited);
    (void)planning.files.CloseFile(*listing);
  }
}

}  // namespace
}  // namespace kovalix
