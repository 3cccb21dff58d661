// The host's waits for locks that another program holds, on a stepped clock: the run's
// directories, the master file's append lock and the undo's lock on the master file are waited
// for as long as the limits say, and taken when the other program lets go within them.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "platform/host/actions.h"
#include "platform/host/entry.h"
#include "platform/host/services.h"
#include "platform/host/undo.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One lock of another program's: its own open file description, let go at a chosen time on the
// clock, or never.
class OtherProgramsLock {
 public:
  OtherProgramsLock(const fs::path& path, int flags) : fd_(::open(path.c_str(), flags | O_CLOEXEC)) {}
  ~OtherProgramsLock() { LetGo(); }
  int fd() const { return fd_; }
  // Takes the write lock on the whole file that appends to a shared file take.
  [[nodiscard]] bool LockWholeFile() const {
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    return ::fcntl(fd_, F_OFD_SETLK, &lock) == 0;
  }
  void LetGo() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  }
  // Lets go once the clock has reached the time.
  void LetGoAt(testing::SteppedClock& clock, std::chrono::nanoseconds at) {
    clock.afterPause = [this, at](std::chrono::nanoseconds now) {
      if (now >= at) LetGo();
    };
  }

 private:
  int fd_;
};

struct WaitCase {
  const char* what;
  std::optional<WaitTime> wait;  // --wait's
  std::optional<WaitTime> letGoAt;
  bool taken;
  WaitTime endedBy;  // on the clock: when it was taken, or gave up
};

class LockWaits : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(in_);
    fs::create_directory(out_);
  }
  testing::TempDir root_;
  fs::path in_ = root_.path() / "in";
  fs::path out_ = root_.path() / "out";
};

TEST_F(LockWaits, AnotherRunsDirectoriesAreWaitedForAsLongAsTheLimit) {
  const WaitCase cases[] = {
      {"held throughout: half a second", std::nullopt, std::nullopt, false, 500ms},
      {"held throughout, --wait 2.5", 2500ms, std::nullopt, false, 2500ms},
      {"--wait 0 does not wait", 0s, std::nullopt, false, 0s},
      {"let go after 300 ms", std::nullopt, 300ms, true, 319ms},
      {"let go after 30 s, --wait 60", 60s, 30s, true, 30'015ms},
  };
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::SteppedClock clock;
    HostDosServices host(&clock);
    host.files.SetWaitLimits(WaitLimitsFor(c.wait));
    OtherProgramsLock other(out_, O_RDONLY | O_DIRECTORY);
    ASSERT_EQ(::flock(other.fd(), LOCK_EX | LOCK_NB), 0);
    if (c.letGoAt) other.LetGoAt(clock, *c.letGoAt);
    const DosStatus locked = host.files.LockRunDirectories(in_.string(), out_.string());
    EXPECT_EQ(locked.has_value(), c.taken);
    if (!c.taken) {
      EXPECT_EQ(locked.error(), DosError::SharingViolation);
    }
    EXPECT_LE(clock.now, c.endedBy);
    EXPECT_GE(clock.now, c.letGoAt.value_or(c.endedBy));
  }
}

TEST_F(LockWaits, TheMastersAppendLockIsWaitedForFiveSecondsOrAsLongAsWait) {
  const WaitCase cases[] = {
      {"held throughout", std::nullopt, std::nullopt, false, 5s},
      {"held throughout, --wait 0", 0s, std::nullopt, false, 5s},
      {"held throughout, --wait 9", 9s, std::nullopt, false, 9s},
      {"let go after a second", std::nullopt, 1s, true, 1'064ms},
  };
  const fs::path master = root_.path() / "MASTER.DIR";
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileBytes(master, "OLD\r\n");
    testing::SteppedClock clock;
    HostDosServices host(&clock);
    host.files.SetWaitLimits(WaitLimitsFor(c.wait));
    const auto handle = host.files.OpenFile(master.string(), OpenAccess::ReadWrite);
    ASSERT_TRUE(handle.has_value());
    OtherProgramsLock other(master, O_RDWR);
    ASSERT_TRUE(other.LockWholeFile());
    if (c.letGoAt) other.LetGoAt(clock, *c.letGoAt);
    const auto appended = host.files.AppendWhole(*handle, Bytes("NEW\r\n"));
    EXPECT_EQ(appended.has_value(), c.taken);
    if (!c.taken) {
      EXPECT_EQ(appended.error(), DosError::LockViolation);
    }
    EXPECT_EQ(testing::ReadFileBytes(master), c.taken ? "OLD\r\nNEW\r\n" : "OLD\r\n");
    EXPECT_LE(clock.now, c.endedBy);
    EXPECT_GE(clock.now, c.letGoAt.value_or(c.endedBy));
    (void)host.files.CloseFile(*handle);
  }
}

TEST_F(LockWaits, TheUndoWaitsForTheMastersLockAsLongAsTheLimit) {
  const WaitCase cases[] = {
      {"held throughout", std::nullopt, std::nullopt, false, 5s},
      {"let go after a second", std::nullopt, 1s, true, 1'064ms},
  };
  const fs::path master = root_.path() / "MASTER.DIR";
  const RecordToRemove record{.offset = 5, .bytes = "NEW\r\n", .overwritten = ""};
  for (const WaitCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::WriteFileBytes(master, "OLD\r\nNEW\r\n");
    struct stat status{};
    ASSERT_EQ(::stat(master.c_str(), &status), 0);
    testing::SteppedClock clock;
    HostUndo undo(SystemActions(), clock, 5s);
    OtherProgramsLock other(master, O_RDWR);
    ASSERT_TRUE(other.LockWholeFile());
    if (c.letGoAt) other.LetGoAt(clock, *c.letGoAt);
    const auto taken = undo.TakeOutRecords(master.string(), IdentityOf(status), std::span(&record, 1),
                                           [](const TailChange&, std::size_t) { return true; });
    EXPECT_EQ(taken.has_value(), c.taken);
    EXPECT_EQ(testing::ReadFileBytes(master), c.taken ? "OLD\r\n" : "OLD\r\nNEW\r\n");
    EXPECT_LE(clock.now, c.endedBy);
    EXPECT_GE(clock.now, c.letGoAt.value_or(c.endedBy));
  }
}

}  // namespace
}  // namespace kovalix
