// Import runs through the real binary while other programs are at work on the same files: a
// second run, the runs of other areas and other tools on the master directory file, an uploader
// or an editor on FILES.BBS. A run held at an instant of its console text (PausedRun) gives each
// of them the same moment to act on every machine. A run that must wait out another program's
// hold runs in process, on a stepped clock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/services.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/held_run.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/small_disk.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ImportTree;
using testing::kBanner;
using testing::PausedRun;
using testing::ReadFileBytes;
using testing::ReadingReport;
using testing::RunKovalix;
using testing::TreeSnapshot;
using testing::WriteFileBytes;

const std::string kListingLeft = "FILES.BBS was changed by another program during the run: left as it is.\r\n";

std::string Name(const std::string& prefix, int n) { return prefix + std::to_string(n) + ".ZIP"; }

// The 12-column name field of a listed name.
std::string Field(const std::string& name) { return name + std::string(12 - name.size(), ' '); }

// Files <prefix>1.ZIP ... <prefix>count.ZIP of 4 bytes, waiting in INPUTDIR and listed in that
// order after the given lines.
void Fill(const ImportTree& tree, int count, const std::string& prefix = "F", const std::string& before = "") {
  std::string listing = before;
  for (int n = 1; n <= count; ++n) {
    WriteFileBytes(tree.in / Name(prefix, n), "data");
    listing += Field(Name(prefix, n)) + " FILE " + std::to_string(n) + "\r\n";
  }
  WriteFileBytes(tree.Listing(), listing);
}

// The record of file n of Fill, in the given file area.
std::string Record(int n, const std::string& prefix = "F", const std::string& area = "004") {
  const std::string description = "FILE " + std::to_string(n);
  return testing::MasterRecord(Field(Name(prefix, n)), "      4", description + std::string(44 - description.size(), ' '), area);
}

std::string Records(int from, int to, const std::string& prefix = "F", const std::string& area = "004") {
  std::string records;
  for (int n = from; n <= to; ++n) records += Record(n, prefix, area);
  return records;
}

std::string Moved(int from, int to) {
  std::string text;
  for (int n = from; n <= to; ++n) text += "Moving: " + Field(Name("F", n)) + ", Errased.\r\n";
  return text;
}

// The run's text up to its first "Moving: " message: held there, its first record is written and
// its source deleted, and its next message waits.
const std::string kAtFirstMove = kBanner + "Moving: " + Field("F1.ZIP");

std::vector<std::string> AreaArguments(const ImportTree& tree, const fs::path& master, const std::string& area) {
  return tree.Arguments(master.string(), "46", area);
}

// Whether a held run is about to wait a little: the calls a wait's pause is made with.
bool IsPause(long call) { return call == SYS_nanosleep || call == SYS_clock_nanosleep; }

TEST(OtherPrograms, ASecondRunFindsTheDirectoriesHeldAndTouchesNothing) {
  ImportTree tree;
  Fill(tree, 3);
  ImportTree otherArea;
  Fill(otherArea, 1, "G");
  PausedRun first(tree.Arguments(tree.master.string()), kAtFirstMove);
  ASSERT_TRUE(first.Paused());

  const std::string before = TreeSnapshot(tree.root.path()) + TreeSnapshot(otherArea.root.path());
  const struct {
    const char* what;
    std::vector<std::string> arguments;
  } seconds[] = {
      {"the same tree", tree.Arguments(tree.master.string())},
      {"another area into the same OUTPUTDIR", {otherArea.in.string(), tree.out.string(), otherArea.master.string(), "46", "004"}},
  };
  for (const auto& second : seconds) {
    SCOPED_TRACE(second.what);
    // With --wait 0 turned away at once, without a pause, not after the half second (which the
    // platform's tests step through).
    std::vector<std::string> arguments = second.arguments;
    arguments.insert(arguments.begin(), {"--wait", "0"});
    int pauses = 0;
    const testing::ProgramRun run = testing::RunHeldAtCalls(arguments, [&](long call) { pauses += IsPause(call); });
    EXPECT_EQ(run.standardOutput, kBanner + ReadingReport(70));
    EXPECT_EQ(pauses, 0);
    EXPECT_EQ(TreeSnapshot(tree.root.path()) + TreeSnapshot(otherArea.root.path()), before);
  }
  // A dry run takes no lock and does not wait: it says that a run now would be turned away, and
  // plans the rest; with --exit-status it ends as that run would, with 3.
  std::vector<std::string> dryRun = tree.Arguments(tree.master.string());
  dryRun.insert(dryRun.begin(), {"--dry-run", "--exit-status", "--wait", "600"});
  const testing::ProgramRun planned = RunKovalix(dryRun);
  EXPECT_EQ(planned.exitCode, 3);
  const std::string& plan = planned.standardOutput;
  EXPECT_NE(plan.find("Another run holds INPUTDIR or OUTPUTDIR now. A run started before it ends changes nothing and\n"
                      "ends at once with the report:\n"
                      "Oops, Catastrophic Error!  Error # 70\n  In Reading The Files.Bbs File.\n  Program Aborted.\n"),
            std::string::npos);
  EXPECT_NE(plan.find("    2  F2.ZIP        move, 4 bytes\n"), std::string::npos);
  EXPECT_EQ(TreeSnapshot(tree.root.path()) + TreeSnapshot(otherArea.root.path()), before);

  const testing::ProgramRun rest = first.Finish();
  EXPECT_EQ(rest.standardOutput, kBanner + Moved(1, 3));
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "");
  EXPECT_EQ(ReadFileBytes(tree.master), Records(1, 3));
}

// A run that meets INPUTDIR held (here by flock from outside, as another run holds it) waits for
// it, and loads FILES.BBS only once it holds it: it works on what the holder left. Held at its
// first pause, the holder puts its own rewrite in place (without the line of BOTH.ZIP, which it
// copied over OUTPUTDIR's and recorded), or takes FILES.BBS away, and lets go.
TEST(OtherPrograms, ARunThatWaitedForTheDirectoriesLoadsTheListingTheirHolderLeft) {
  const std::string both = "BOTH.ZIP     IN BOTH DIRECTORIES\r\n";
  const std::string left = "LATER.ZIP    NOT HERE YET\r\n";
  const struct {
    const char* what;
    bool listingTakenAway;
    std::string output;
    std::string listingAfter;
  } cases[] = {
      {"the holder's rewrite in place", false, kBanner, left},
      {"FILES.BBS taken away", true, kBanner + ReadingReport(53), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImportTree tree;
    WriteFileBytes(tree.in / "BOTH.ZIP", "both");
    WriteFileBytes(tree.out / "BOTH.ZIP", "both");
    WriteFileBytes(tree.Listing(), both + left);
    const int holder = ::open(tree.in.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(holder, 0);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    bool released = false;
    const testing::ProgramRun run = testing::RunHeldAtCalls(tree.Arguments(tree.master.string()), [&](long call) {
      if (released || !IsPause(call)) return;
      if (c.listingTakenAway) {
        fs::remove(tree.Listing());
      } else {
        WriteFileBytes(tree.in / "files.new", left);
        fs::rename(tree.in / "files.new", tree.Listing());
      }
      ::close(holder);
      released = true;
    });
    if (!released) ::close(holder);
    EXPECT_TRUE(released) << "the run did not wait for INPUTDIR";
    EXPECT_EQ(run.standardOutput, c.output);
    EXPECT_FALSE(fs::exists(tree.master) && !ReadFileBytes(tree.master).empty());
    EXPECT_EQ(fs::exists(tree.Listing()), !c.listingTakenAway);
    if (fs::exists(tree.Listing())) {
      EXPECT_EQ(ReadFileBytes(tree.Listing()), c.listingAfter);
    }
  }
}

// The cron lines of two areas that share OUTPUTDIR, started together: with --wait the second
// waits in the lock for the first to end (which, held at its first move, ends at the second's
// first pause), then imports its own area.
TEST(OtherPrograms, ARunWithWaitImportsOnceTheRunHoldingOutputDirEnds) {
  ImportTree tree;
  Fill(tree, 3);
  ImportTree otherArea;
  Fill(otherArea, 2, "G");
  PausedRun first(tree.Arguments(tree.master.string()), kAtFirstMove);
  ASSERT_TRUE(first.Paused());
  std::optional<testing::ProgramRun> firstRun;
  const testing::ProgramRun second = testing::RunHeldAtCalls(
      {"--exit-status", "--wait", "600", otherArea.in.string(), tree.out.string(), otherArea.master.string(), "46", "004"},
      [&](long call) {
        if (!firstRun && IsPause(call)) firstRun = first.Finish();
      });
  ASSERT_TRUE(firstRun.has_value()) << "the second run did not wait";
  EXPECT_EQ(firstRun->standardOutput, kBanner + Moved(1, 3));
  EXPECT_EQ(second.standardOutput,
            kBanner + "Moving: " + Field("G1.ZIP") + ", Errased.\r\nMoving: " + Field("G2.ZIP") + ", Errased.\r\n");
  EXPECT_EQ(second.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(otherArea.master), Records(1, 2, "G"));
  EXPECT_EQ(testing::NamesIn(tree.out).size(), 5u);
}

// Two runs of one area, as after a kill and a restart: the second waits (--wait) while the first,
// held at its first move, goes on to rewrite FILES.BBS, then loads the listing the first left.
// BOTH.ZIP, in both directories, is copied and recorded once, by the first.
TEST(OtherPrograms, ARunWaitingWhileAnotherRewritesTheListingRecordsNothingTwice) {
  ImportTree tree;
  const std::string both = "BOTH.ZIP     IN BOTH DIRECTORIES\r\n";
  Fill(tree, 2);
  WriteFileBytes(tree.in / "BOTH.ZIP", "both");
  WriteFileBytes(tree.out / "BOTH.ZIP", "both");
  WriteFileBytes(tree.Listing(), ReadFileBytes(tree.Listing()) + both);
  PausedRun first(tree.Arguments(tree.master.string()), kAtFirstMove);
  ASSERT_TRUE(first.Paused());
  std::vector<std::string> arguments = tree.Arguments(tree.master.string());
  arguments.insert(arguments.begin(), {"--wait", "600"});
  std::optional<testing::ProgramRun> firstRun;
  const testing::ProgramRun second = testing::RunHeldAtCalls(arguments, [&](long call) {
    if (!firstRun && IsPause(call)) firstRun = first.Finish();
  });
  ASSERT_TRUE(firstRun.has_value()) << "the second run did not wait";
  EXPECT_EQ(firstRun->standardOutput, kBanner + Moved(1, 2) + "Moving: " + Field("BOTH.ZIP") + ", File Already Existed, Not Errased.\r\n");
  EXPECT_EQ(second.standardOutput, kBanner);
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "");
  const std::string records = ReadFileBytes(tree.master);
  EXPECT_TRUE(records.starts_with(Records(1, 2)));
  EXPECT_EQ(std::ranges::count(records, '\n'), 3) << records;
}

// INPUTDIR and OUTPUTDIR the same directory: the run holds it once, and goes on as without locks.
TEST(OtherPrograms, ARunWhoseInputDirIsItsOutputDirIsNotTurnedAwayByItself) {
  ImportTree tree;
  Fill(tree, 1);
  const testing::ProgramRun run = RunKovalix({tree.in.string(), tree.in.string(), tree.master.string(), "46", "004"});
  EXPECT_EQ(run.standardOutput, kBanner + "\aCould Not Copy " + Field("F1.ZIP") + ", File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
}

// The runs of two areas into one master directory file: each record goes at the file's end as
// it is then, so neither run writes over the other's. Held, one run lets the other write all its
// records between its first and its second; run freely at once, every record is there once.
TEST(OtherPrograms, TwoAreasIntoOneMasterKeepEveryRecord) {
  ImportTree first;
  ImportTree second;
  const fs::path master = first.master;
  Fill(first, 3);
  Fill(second, 3, "G");
  PausedRun held(AreaArguments(first, master, "001"), kAtFirstMove);
  ASSERT_TRUE(held.Paused());
  EXPECT_EQ(RunKovalix(AreaArguments(second, master, "002")).standardOutput.find("Error"), std::string::npos);
  EXPECT_EQ(held.Finish().standardOutput, kBanner + Moved(1, 3));
  EXPECT_EQ(ReadFileBytes(master), Record(1, "F", "001") + Records(1, 3, "G", "002") + Records(2, 3, "F", "001"));

  constexpr int kFiles = 60;
  fs::remove(master);
  Fill(first, kFiles);
  Fill(second, kFiles, "G");
  auto firstRun = std::async(std::launch::async, [&] { return RunKovalix(AreaArguments(first, master, "001")); });
  const testing::ProgramRun secondRun = RunKovalix(AreaArguments(second, master, "002"));
  EXPECT_EQ(firstRun.get().standardOutput.find("Error"), std::string::npos);
  EXPECT_EQ(secondRun.standardOutput.find("Error"), std::string::npos);
  std::vector<std::string> expected;
  for (int n = 1; n <= kFiles; ++n) {
    expected.push_back(Record(n, "F", "001"));
    expected.push_back(Record(n, "G", "002"));
  }
  std::ranges::sort(expected);
  std::vector<std::string> records;
  std::istringstream lines(ReadFileBytes(master));
  for (std::string line; std::getline(lines, line);) records.push_back(line + "\n");
  std::ranges::sort(records);
  EXPECT_EQ(records, expected);
}

// Other programs at work on the master directory file while a run is held after its first record:
// the later records go to the end of the file that READMASTER names when each is written.
TEST(OtherPrograms, RecordsFollowWhatOtherProgramsDoToTheMaster) {
  const struct {
    const char* what;
    void (*act)(const fs::path& master);
    std::string before;  // what stands before the later records
  } cases[] = {
      {"a line appended by another program",
       [](const fs::path& master) { std::ofstream(master, std::ios::binary | std::ios::app) << "APPENDED ELSEWHERE\r\n"; },
       Record(1) + "APPENDED ELSEWHERE\r\n"},
      {"the file saved anew and renamed over it",
       [](const fs::path& master) {
         WriteFileBytes(master.string() + ".new", ReadFileBytes(master) + "SAVED BY A TOOL\r\n");
         fs::rename(master.string() + ".new", master);
       },
       Record(1) + "SAVED BY A TOOL\r\n"},
      {"the file taken away", [](const fs::path& master) { fs::remove(master); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ImportTree tree;
    Fill(tree, 3);
    PausedRun run(tree.Arguments(tree.master.string()), kAtFirstMove);
    ASSERT_TRUE(run.Paused());
    c.act(tree.master);
    EXPECT_EQ(run.Finish().standardOutput, kBanner + Moved(1, 3));
    EXPECT_EQ(ReadFileBytes(tree.master), c.before + Records(2, 3));
  }
}

// Another program that keeps the master directory file locked: the run waits five seconds for
// the lock (on a stepped clock, in process), then ends on the record's "Moving: " line with 70,
// the file as it was and the source and its line kept.
TEST(OtherPrograms, AMasterKeptLockedByAnotherProgramEndsTheRunOnItsRecord) {
  ImportTree tree;
  Fill(tree, 1);
  WriteFileBytes(tree.master, "OLD\r\n");
  const int held = ::open(tree.master.c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  struct flock lock{};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  ASSERT_EQ(::fcntl(held, F_OFD_SETLK, &lock), 0);
  const std::string listing = ReadFileBytes(tree.Listing());
  testing::SteppedClock clock;
  HostDosServices host(&clock);
  const std::string console = tree.RunInProcess(host.Services());
  EXPECT_TRUE(console.ends_with(kBanner + "Moving: " + Field("F1.ZIP") + testing::WritingReport(70) + "[CURSOR 25,1]"))
      << console;
  EXPECT_EQ(clock.now, std::chrono::seconds(5));
  ::close(held);
  EXPECT_EQ(ReadFileBytes(tree.master), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  EXPECT_EQ(tree.InputNames(), (std::vector<std::string>{"F1.ZIP", "files.bbs"}));
}

// FILES.BBS changed by another program while a run is held after its first move. Lines appended
// to it are carried into the new listing byte for byte; a listing replaced or rewritten is left
// as it was made, and the next run finds the moved files gone and keeps their lines.
TEST(OtherPrograms, ChangesToTheListingDuringARunAreKept) {
  const std::string kept = "GONE.ZIP     NOT IN EITHER DIRECTORY\r\n";
  {
    ImportTree tree;
    Fill(tree, 3, "F", kept);
    PausedRun run(tree.Arguments(tree.master.string()), kAtFirstMove);
    ASSERT_TRUE(run.Paused());
    const std::string uploaded = "new.zip      arrived during the run\x1a";
    std::ofstream(tree.Listing(), std::ios::binary | std::ios::app) << uploaded;
    WriteFileBytes(tree.in / "new.zip", "upload");
    EXPECT_EQ(run.Finish().standardOutput, kBanner + Moved(1, 3));
    EXPECT_EQ(ReadFileBytes(tree.Listing()), kept + uploaded);
    EXPECT_EQ(RunKovalix(tree.Arguments(tree.master.string())).standardOutput, kBanner + "Moving: NEW.ZIP     , Errased.\r\n");
  }

  const std::string edited = "F1.ZIP       FILE 1\r\nF2.ZIP       FILE 2\r\nF3.ZIP       FILE 3\r\nEDIT.ZIP     BY THE SYSOP\r\n";
  const struct {
    const char* what;
    void (*act)(const fs::path& listing, const std::string& edited);
  } changes[] = {
      {"replaced",
       [](const fs::path& listing, const std::string& edited) {
         WriteFileBytes(listing.string() + ".new", edited);
         fs::rename(listing.string() + ".new", listing);
       }},
      {"rewritten in place", [](const fs::path& listing, const std::string& edited) { WriteFileBytes(listing, edited); }},
      {"shortened", [](const fs::path& listing, const std::string& edited) { fs::resize_file(listing, edited.size() / 2); }},
  };
  for (const auto& change : changes) {
    SCOPED_TRACE(change.what);
    ImportTree tree;
    Fill(tree, 3, "F", kept);
    PausedRun run(tree.Arguments(tree.master.string()), kAtFirstMove);
    ASSERT_TRUE(run.Paused());
    change.act(tree.Listing(), edited);
    const std::string left = ReadFileBytes(tree.Listing());
    EXPECT_EQ(run.Finish().standardOutput, kBanner + Moved(1, 3) + kListingLeft);
    EXPECT_EQ(ReadFileBytes(tree.Listing()), left);
    EXPECT_EQ(ReadFileBytes(tree.master), Records(1, 3));
  }
}

void AppendBytes(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// An uploader appends its line to FILES.BBS while the run rewrites it, the run held at each point
// that matters: as the new listing goes to the disk (the last read of the old one still to come);
// with the old listing open for writing from then on, the line written while the run waits for it
// to be closed; and opened for writing after the last read, just before the new listing takes its
// place, its line written into the old one once that has gone. Each line is carried over. A
// program that cuts the old listing short at that last point has its change said on the console
// and in the log, and the new listing stands.
TEST(OtherPrograms, ALineAppendedWhileTheListingIsRewrittenIsCarriedOver) {
  const std::string kept = "KEPT.ZIP     NOT IN EITHER DIRECTORY\r\n";
  const std::string line = "NEW.ZIP      ARRIVED DURING THE REWRITE\r\n";
  enum class Point : std::uint8_t { AtTheSync, OpenAcrossTheLastRead, OpenedBeforeTheRename };
  const struct {
    const char* what;
    Point point;
    bool cutShort;
    std::string report;
    std::string listingAfter;
    std::string logged;
  } points[] = {
      {"appended as the new listing is synced", Point::AtTheSync, false, "", kept + line, ""},
      {"open for writing across the last read", Point::OpenAcrossTheLastRead, false, "", kept + line, ""},
      {"opened for writing just before the rename", Point::OpenedBeforeTheRename, false, "", kept + line, ""},
      {"cut short just before the rename", Point::OpenedBeforeTheRename, true,
       "FILES.BBS was changed by another program during its rewrite: the change is not carried into the new one.\r\n",
       kept, "listing: changed by another program during the rewrite, the change not carried over"},
  };
  for (const auto& at : points) {
    SCOPED_TRACE(at.what);
    ImportTree tree;
    Fill(tree, 2, "F", kept);
    const std::string listing = tree.Listing().string();
    const fs::path log = tree.root.path() / "run.log";
    int writer = -1;
    bool appended = false;
    std::thread late;
    std::atomic<pid_t> lateThread = 0;
    std::atomic<bool> lateDone = false;
    std::vector<std::string> arguments = tree.Arguments(tree.master.string());
    arguments.insert(arguments.begin(), {"--log", log.string()});
    const testing::ProgramRun run = testing::RunHeldAtCalls(arguments, [&](long call) {
      if (appended) return;
      switch (at.point) {
        case Point::AtTheSync:
          if (call != SYS_fdatasync) return;
          writer = ::open(listing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          AppendBytes(writer, line);
          ::close(writer);
          appended = true;
          return;
        case Point::OpenAcrossTheLastRead:
          if (call == SYS_fdatasync && writer < 0) writer = ::open(listing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
          if (writer >= 0 && IsPause(call)) {
            AppendBytes(writer, line);
            ::close(writer);
            appended = true;
          }
          return;
        case Point::OpenedBeforeTheRename:
          if (call != SYS_renameat && call != SYS_renameat2) return;
          // Its open waits until the run lets go of the old listing: held here, the run cannot.
          late = std::thread([&] {
            lateThread = static_cast<pid_t>(::gettid());
            const int fd = ::open(listing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
            if (fd >= 0) {
              if (at.cutShort) {
                (void)!::ftruncate(fd, 3);
              } else {
                (void)!::write(fd, line.data(), line.size());
              }
              ::close(fd);
            }
            lateDone = true;
          });
          while (!lateDone && (lateThread == 0 || !testing::SleepsInOpen(lateThread))) std::this_thread::yield();
          appended = true;
          return;
      }
    });
    if (late.joinable()) late.join();
    EXPECT_TRUE(appended) << "the run was not held at that point";
    EXPECT_EQ(run.standardOutput, kBanner + Moved(1, 2) + at.report);
    EXPECT_EQ(ReadFileBytes(tree.Listing()), at.listingAfter);
    const std::string logText = ReadFileBytes(log);
    if (at.logged.empty()) {
      EXPECT_EQ(logText.find("listing: "), std::string::npos) << logText;
    } else {
      EXPECT_NE(logText.find(at.logged + "\n"), std::string::npos) << logText;
    }
  }
}

// A master directory file past 2 GiB and past 4 GiB (sparse, on a disk of one page) whose disk
// fills during the second record: that record is taken off again by the file's own 64-bit
// positions, and the file ends with the first.
TEST(OtherPrograms, ARecordCutBackFromAMasterPast2And4GiBRemovesOnlyItsBytes) {
  ImportTree tree;
  const fs::path disk = tree.root.path() / "disk";
  fs::create_directory(disk);
  const testing::SmallDisk small(disk, "4k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  constexpr std::uint64_t kPage = 4096;
  const std::string last = "LAST LINE\r\n";
  for (const std::uint64_t gib10 : {21u, 41u}) {
    // The file ends 100 bytes before a page boundary: the first record fits in its last page, the
    // second needs another, which the disk does not have.
    const std::uint64_t end = (gib10 << 30) / 10 / kPage * kPage - 100;
    SCOPED_TRACE(end);
    const fs::path master = disk / "MASTER.DIR";
    fs::remove(master);
    {
      const int fd = ::open(master.c_str(), O_WRONLY | O_CREAT, 0644);
      ASSERT_GE(fd, 0);
      ASSERT_EQ(::pwrite(fd, last.data(), last.size(), static_cast<off_t>(end - last.size())), static_cast<ssize_t>(last.size()));
      ::close(fd);
    }
    Fill(tree, 2);
    fs::remove_all(tree.out);
    fs::create_directory(tree.out);
    EXPECT_EQ(RunKovalix(tree.Arguments(master.string())).standardOutput,
              kBanner + Moved(1, 1) + "Moving: " + Field("F2.ZIP") + testing::WritingReport(61));
    const std::string tail = last + Record(1);
    EXPECT_EQ(fs::file_size(master), end + Record(1).size());
    std::string found(tail.size(), '\0');
    const int fd = ::open(master.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(::pread(fd, found.data(), found.size(), static_cast<off_t>(fs::file_size(master) - tail.size())),
              static_cast<ssize_t>(tail.size()));
    ::close(fd);
    EXPECT_EQ(found, tail);
  }
}

}  // namespace
}  // namespace kovalix
