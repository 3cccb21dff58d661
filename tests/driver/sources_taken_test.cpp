// Which sources a run takes, run as a board runs it, with the uploads another user's: only files
// at rest (--settle, and a settle time of its own where no lease keeps writers off a source), and
// only files it may delete once copied; a source's lease ends with its entry.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "driver/run_import.h"
#include "platform/host/services.h"
#include "tests/support/console_recorder.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/held_upload.h"
#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"
#include "tests/support/test_users.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::TestUser;
using testing::WriteFileBytes;

// A clock that stands where the test puts it.
class StoppedClock final : public testing::ForwardingClock {
 public:
  using ForwardingClock::ForwardingClock;
  HostMoment Now() override { return now_; }
  void Set(HostMoment now) { now_ = now; }

 private:
  HostMoment now_;
};

// The later of the file's change times, as the kernel stamped them.
HostMoment LastChange(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return std::max(HostMoment{status.st_ctim.tv_sec, status.st_ctim.tv_nsec},
                  HostMoment{status.st_mtim.tv_sec, status.st_mtim.tv_nsec});
}

// Runs fn in a child process as the user; gives whether it returned true there.
bool AsUser(const TestUser& user, const std::function<bool()>& fn) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(testing::BecomeUser(user) && fn() ? 0 : 1);
  int status = 0;
  return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Writes the bytes at the end of the file, which is made when missing, in one open and one write:
// what an uploader that opens the file again for each part does.
bool AppendOnce(const fs::path& path, const std::string& bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  const bool written = fd >= 0 && ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && written;
}

class SourcesTaken : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }

  std::vector<std::string> Arguments(std::vector<std::string> options) const {
    const std::vector<std::string> dos = tree_.Arguments(tree_.master.string());
    options.insert(options.end(), dos.begin(), dos.end());
    return options;
  }

  // The tree as a board has it: the run's user owns it, and INPUTDIR takes the uploader's files too.
  // False, with the test skipped, where the host gives no such users.
  bool ForBoardUsers() {
    uploader_ = testing::UploaderUser();
    runner_ = testing::RunUser();
    if (!uploader_ || !runner_) return false;
    for (const fs::path& path : {tree_.root.path(), in(), out()}) {
      if (::chown(path.c_str(), runner_->uid, runner_->gid) != 0) return false;
    }
    fs::permissions(tree_.root.path(), fs::perms(0755));
    fs::permissions(in(), fs::perms(0777));
    return true;
  }

  // Writes the listing as the run's user's own file.
  void WriteListing(const std::string& listing) const {
    WriteFileBytes(tree_.Listing(), listing);
    if (runner_) {
      ASSERT_EQ(::chown(tree_.Listing().c_str(), runner_->uid, runner_->gid), 0);
    }
  }

  testing::ImportTree tree_;
  std::optional<TestUser> uploader_;
  std::optional<TestUser> runner_;
};

// With --settle a source waits in INPUTDIR, with its line, until it has been at rest for that long,
// as its change times tell on the clock service: here a clock the test sets. 0 takes it at once.
TEST_F(SourcesTaken, ASourceIsTakenOnlyOnceAtRestForTheSettleTime) {
  struct Case {
    std::uint32_t settle;
    std::int64_t secondsSinceChange;
    bool moved;
  };
  constexpr Case kCases[] = {{30, 0, false}, {30, 29, false}, {30, 30, true}, {0, 0, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "--settle " << c.settle << ", changed " << c.secondsSinceChange << " s ago");
    testing::ImportTree tree;
    WriteFileBytes(tree.in / "up.zip", "an upload");
    WriteFileBytes(tree.Listing(), "UP.ZIP       AN UPLOAD\r\n");
    HostDosServices host;
    StoppedClock clock(host.clock);
    const HostMoment changed = LastChange(tree.in / "up.zip");
    clock.Set(HostMoment{changed.seconds + c.secondsSinceChange, changed.nanoseconds});
    testing::ConsoleRecorder console(host.console);
    std::vector<std::string> words = testing::KovalixCommand(tree.Arguments(tree.master.string()));
    std::vector<char*> argv = testing::ExecArguments(words);
    RunChoices choices;
    choices.exitStatus = true;
    choices.settleSeconds = c.settle;
    const RunResult result = RunImport(testing::WithConsole(testing::WithClock(host.Services(), clock), console),
                                       BuildCommandTail(static_cast<int>(argv.size()) - 1, argv.data()), choices);
    if (c.moved) {
      EXPECT_TRUE(console.log.ends_with("Moving: UP.ZIP      , Errased.\r\n[CURSOR 25,1]")) << console.log;
      EXPECT_EQ(ReadFileBytes(tree.out / "UP.ZIP"), "an upload");
      EXPECT_EQ(result.exitStatus, 0);
    } else {
      EXPECT_TRUE(console.log.ends_with("\aCould Not Copy UP.ZIP      , File Not Moved![CURSOR 25,1]")) << console.log;
      EXPECT_EQ(tree.InputNames(), (std::vector<std::string>{"files.bbs", "up.zip"}));
      EXPECT_EQ(ReadFileBytes(tree.Listing()), "UP.ZIP       AN UPLOAD\r\n");
      EXPECT_FALSE(fs::exists(tree.master) && !ReadFileBytes(tree.master).empty());
      EXPECT_EQ(result.exitStatus, 1) << "an entry that waits is not moved";
    }
  }
}

// A file renamed into INPUTDIR keeps the stamp it was given, but its status changed as it was
// renamed in: it waits too. The dry run says which entries wait.
TEST_F(SourcesTaken, AnUploadRenamedInWithAnOldStampWaits) {
  WriteFileBytes(in() / "up.tmp", "a finished upload");
  const timespec old[2] = {{670'000'000, 0}, {670'000'000, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (in() / "up.tmp").c_str(), old, 0), 0);
  fs::rename(in() / "up.tmp", in() / "up.zip");
  WriteListing("UP.ZIP       RENAMED IN\r\n");

  const testing::ProgramRun plan = testing::RunKovalix(Arguments({"--dry-run", "--settle", "60"}));
  EXPECT_NE(plan.standardOutput.find("    1  UP.ZIP        wait: it changed less than 60 seconds ago (Could Not Copy, "
                                     "288); line kept\n"),
            std::string::npos)
      << plan.standardOutput;
  EXPECT_NE(plan.standardOutput.find("  waiting                 1\n"), std::string::npos) << plan.standardOutput;

  auto run = testing::AfterBanner(testing::RunKovalix(Arguments({"--settle=60"})));
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy UP.ZIP      , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "UP.ZIP       RENAMED IN\r\n");
  EXPECT_FALSE(fs::exists(out() / "UP.ZIP"));

  run = testing::AfterBanner(testing::RunKovalix(Arguments({"--settle", "0"})));
  EXPECT_EQ(run.standardOutput, "Moving: UP.ZIP      , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(out() / "UP.ZIP"), "a finished upload");
}

TEST_F(SourcesTaken, ASettleTimeThatIsNoWholeNumberOfSecondsIsAUsageError) {
  for (const char* value : {"", "-1", "1.5", "60s", "4294967296"}) {
    SCOPED_TRACE(value);
    const auto run = testing::RunKovalix(Arguments({"--settle", value}));
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "kovalix: option '--settle' cannot take '" + std::string(value) +
                                     "' as its SECONDS; try 'kovalix --help'\n");
    EXPECT_EQ(run.exitCode, 2);
  }
}

// An uploader (another user) that opens its file again for each part: between two parts no one
// holds the file open, so a lease cannot see that more is to come. The run's user may take no
// lease on it, so it waits its own settle time: the upload stays whole in INPUTDIR, and a later
// run takes all of it. The log says that the run works without leases.
TEST_F(SourcesTaken, AnUploadReopenedBetweenItsPartsWaitsForARunWithoutLeases) {
  if (!ForBoardUsers()) GTEST_SKIP() << "no users to run the uploader and the run as";
  ASSERT_TRUE(AsUser(*uploader_, [this] { return AppendOnce(in() / "up.zip", "the first part, "); }));
  WriteListing("UP.ZIP       RESUMED\r\n");
  const fs::path log = tree_.root.path() / "run.log";

  testing::RunOptions asRunner;
  asRunner.user = &*runner_;
  const auto plan = testing::RunKovalix(Arguments({"--dry-run"}), asRunner);
  EXPECT_NE(plan.standardOutput.find("A run works without leases on 1 source (a file not its user's own, or a file\n"
                                     "system that keeps none): it takes one only once it has been at rest\n"
                                     "for 60 seconds.\n"),
            std::string::npos)
      << plan.standardOutput;
  EXPECT_NE(plan.standardOutput.find("UP.ZIP        wait: it changed less than 60 seconds ago, and no lease can be "
                                     "had on it (Could Not Copy, 288); line kept\n"),
            std::string::npos)
      << plan.standardOutput;

  const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({"--log", log.string()}), asRunner));
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy UP.ZIP      , File Not Moved!");
  const std::string logged = ReadFileBytes(log);
  EXPECT_NE(logged.find("]: without leases: none to be had on UP.ZIP (not the run's user's own file, or a file "
                        "system that keeps none); sources are taken only once at rest for 60 seconds\n"),
            std::string::npos)
      << logged;
  EXPECT_NE(logged.find("]: not copied UP.ZIP: it changed less than 60 seconds ago, and no lease can be had on it, "
                        "copy result 288, source kept, line stays in FILES.BBS\n"),
            std::string::npos)
      << logged;

  ASSERT_TRUE(AsUser(*uploader_, [this] { return AppendOnce(in() / "up.zip", "and the rest"); }));
  EXPECT_EQ(ReadFileBytes(in() / "up.zip"), "the first part, and the rest");
  EXPECT_FALSE(fs::exists(out() / "UP.ZIP"));
  // Once at rest (here: the sysop waives the wait), the whole upload is moved.
  const auto later = testing::AfterBanner(testing::RunKovalix(Arguments({"--settle", "0"}), asRunner));
  EXPECT_EQ(later.standardOutput, "Moving: UP.ZIP      , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(out() / "UP.ZIP"), "the first part, and the rest");
}

// An uploader (another user) still writing when a run (the board's user) starts: no lease can be
// had on another user's file, but the file has changed just now, so the run leaves it, and the
// upload goes on into it whole.
TEST_F(SourcesTaken, AnUploadAnotherUserIsWritingIsLeftByARunWithoutLeases) {
  if (!ForBoardUsers()) GTEST_SKIP() << "no users to run the uploader and the run as";
  testing::HeldUpload upload(in() / "up.zip", std::string(2500, 'a'), std::string(12500, 'b'), &*uploader_);
  ASSERT_TRUE(upload.Started());
  WriteListing("UP.ZIP       STILL ARRIVING\r\n");

  testing::RunOptions asRunner;
  asRunner.user = &*runner_;
  const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({}), asRunner));
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy UP.ZIP      , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  ASSERT_TRUE(upload.Finish());
  EXPECT_EQ(ReadFileBytes(in() / "up.zip"), std::string(2500, 'a') + std::string(12500, 'b'));
  EXPECT_FALSE(fs::exists(out() / "UP.ZIP"));
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "UP.ZIP       STILL ARRIVING\r\n");
}

// A source the run's user could copy but not delete, for a reason DOS never had, is found before
// anything is copied and left, with its line, as a busy source is: a sticky INPUTDIR (as /tmp is)
// with the upload another user's, or an INPUTDIR the run's user may not write to. Copied, it would
// be recorded on every run. The plan says so. A FILES.BBS that the run may then not replace ends
// the run as one that may not be written does.
TEST_F(SourcesTaken, ASourceTheRunMayNotDeleteIsLeftBeforeItsCopy) {
  if (!ForBoardUsers()) GTEST_SKIP() << "no users to run the uploader and the run as";
  struct Case {
    const char* what;
    std::function<void(const fs::path& in)> arrange;
    std::string reason;
    std::string end;
  };
  const Case kCases[] = {
      {"sticky INPUTDIR, root's",
       [](const fs::path& in) {
         ASSERT_EQ(::chown(in.c_str(), 0, 0), 0);
         ASSERT_EQ(::chmod(in.c_str(), 01777), 0);
       },
       "INPUTDIR is sticky and the file another user's, so the run may not delete it", ""},
      {"INPUTDIR not the run's to write",
       [this](const fs::path& in) {
         ASSERT_EQ(::chown(in.c_str(), uploader_->uid, uploader_->gid), 0);
         ASSERT_EQ(::chmod(in.c_str(), 0755), 0);
       },
       "the run's user may not delete it from INPUTDIR",
       "Oops, Catastrophic Error!  Error # 75\r\n  In Reading The Files.Bbs File.\r\n  Program Aborted.\r\n"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    fs::permissions(in(), fs::perms(0777));
    fs::remove(in() / "up.zip");
    ASSERT_TRUE(AsUser(*uploader_, [this] { return AppendOnce(in() / "up.zip", "an upload"); }));
    const std::string listing = "UP.ZIP       ANOTHER USER'S\r\n";
    WriteListing(listing);
    ASSERT_EQ(::chmod(tree_.Listing().c_str(), 0666), 0);
    c.arrange(in());

    testing::RunOptions asRunner;
    asRunner.user = &*runner_;
    const auto plan = testing::RunKovalix(Arguments({"--dry-run", "--settle", "0"}), asRunner);
    EXPECT_NE(plan.standardOutput.find("UP.ZIP        leave: " + c.reason + " (Could Not Copy, 261); line kept\n"),
              std::string::npos)
        << plan.standardOutput;
    const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({"--settle", "0"}), asRunner));
    EXPECT_EQ(run.standardOutput, "\aCould Not Copy UP.ZIP      , File Not Moved!" + c.end);
    EXPECT_EQ(run.standardError, " 261 \r\n");
    EXPECT_TRUE(testing::NamesIn(out()).empty());
    EXPECT_FALSE(fs::exists(tree_.master) && !ReadFileBytes(tree_.master).empty()) << "nothing is recorded";
    EXPECT_EQ(ReadFileBytes(in() / "up.zip"), "an upload");
    EXPECT_EQ(ReadFileBytes(tree_.Listing()), listing);
  }
}

// A FILES.BBS the run's user may write but not replace, as the rename over it is refused (a sticky
// INPUTDIR, the listing another user's), ends the run as one that may not be written does, and
// leaves the listing whole, with no new one beside it; the dry run foresees that end.
TEST_F(SourcesTaken, AListingThatMayNotBeReplacedEndsTheRunWith75) {
  if (!ForBoardUsers()) GTEST_SKIP() << "no users to run the uploader and the run as";
  const std::string listing = "GONE.ZIP     IN NEITHER DIRECTORY\r\n";
  ASSERT_TRUE(AsUser(*uploader_, [&] { return AppendOnce(tree_.Listing(), listing); }));
  ASSERT_EQ(::chmod(tree_.Listing().c_str(), 0666), 0);
  ASSERT_EQ(::chown(in().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(in().c_str(), 01777), 0);

  testing::RunOptions asRunner;
  asRunner.user = &*runner_;
  const auto plan = testing::RunKovalix(Arguments({"--dry-run", "--exit-status"}), asRunner);
  EXPECT_EQ(plan.exitCode, 3) << plan.standardOutput;
  EXPECT_NE(plan.standardOutput.find("its rewrite ends the run with Error # 75:\n"
                                     "  FILES.BBS may not be written or replaced.\n"),
            std::string::npos)
      << plan.standardOutput;
  const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({}), asRunner));
  EXPECT_EQ(run.standardOutput,
            "Oops, Catastrophic Error!  Error # 75\r\n  In Reading The Files.Bbs File.\r\n  Program Aborted.\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), listing);
  EXPECT_EQ(tree_.InputNames(), std::vector<std::string>{"files.bbs"});
}

// A source read-only by its own bits keeps the DOS path in a sticky INPUTDIR too: copied, recorded,
// then its delete is refused and ends the run, as on DOS.
TEST_F(SourcesTaken, AReadOnlySourceInAStickyInputDirKeepsTheDosPath) {
  if (!ForBoardUsers()) GTEST_SKIP() << "no users to run the uploader and the run as";
  ASSERT_TRUE(AsUser(*uploader_, [this] { return AppendOnce(in() / "up.zip", "an upload"); }));
  ASSERT_EQ(::chmod((in() / "up.zip").c_str(), 0444), 0);
  WriteListing("UP.ZIP       READ-ONLY\r\n");
  ASSERT_EQ(::chown(in().c_str(), 0, 0), 0);
  ASSERT_EQ(::chmod(in().c_str(), 01777), 0);

  testing::RunOptions asRunner;
  asRunner.user = &*runner_;
  const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({"--settle", "0"}), asRunner));
  EXPECT_EQ(run.standardOutput,
            "Moving: UP.ZIP      , Errased.\r\n"
            "Oops, Catastrophic Error!  Error # 75\r\n  In Writing To Master.Dir File.\r\n  Program Aborted.\r\n");
  EXPECT_EQ(ReadFileBytes(out() / "UP.ZIP"), "an upload");
  EXPECT_EQ(ReadFileBytes(in() / "up.zip"), "an upload");
}

// FILES.BBS listed in itself, with a file of that name in OUTPUTDIR: it is copied over that file,
// and the lease its copy took ends with its entry, so the rewrite that follows may replace it.
TEST_F(SourcesTaken, TheListingListedInItselfAndInOutputDirIsCopiedAndTheRunCompletes) {
  WriteFileBytes(out() / "files.bbs", "an older listing\r\n");
  WriteFileBytes(in() / "a.zip", "a");
  const std::string listing = "FILES.BBS    THE LISTING ITSELF\r\nA.ZIP        AN UPLOAD\r\n";
  WriteListing(listing);

  const auto plan = testing::RunKovalix(Arguments({"--dry-run"}));
  EXPECT_NE(plan.standardOutput.find("A run handles every line, then rewrites FILES.BBS.\n"), std::string::npos)
      << plan.standardOutput;
  const auto run = testing::AfterBanner(testing::RunKovalix(Arguments({"--exit-status"})));
  EXPECT_EQ(run.standardOutput,
            "Moving: FILES.BBS   , File Already Existed, Not Errased.\r\nMoving: A.ZIP       , Errased.\r\n");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(out() / "files.bbs"), listing);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "");
}

}  // namespace
}  // namespace kovalix
