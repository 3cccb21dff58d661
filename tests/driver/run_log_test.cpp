// --log FILE through the real binary: the lines of whole runs, a fatal one among them, two runs
// that share one log, a log that cannot be written to.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "driver/run_log.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// One line of the log, taken apart.
struct LogLine {
  // Kept as text in the form of "2026-12-24T03:15:00+01:00": local time, then the offset from UTC.
  std::string time;
  // The digits between the brackets, not converted, because the tests just compare them for
  // equality.
  std::string pid;
  std::string event;
};

// Every line of the log, each checked to be whole: a time, the process, an event and an LF.
std::vector<LogLine> LogLines(const fs::path& log) {
  // Static, so the pattern is compiled once. The match must cover the whole line, and the event
  // takes printable ASCII alone, so a CR or another control byte makes a line fail.
  static const std::regex kLine(R"((\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d\d:\d\d) kovalix\[(\d+)\]: ([ -~]+))");
  const std::string bytes = ReadFileBytes(log);
  // Checked on the bytes, since getline returns a last line without its LF just like a finished
  // one. An empty log passes here and gives no lines.
  EXPECT_TRUE(bytes.empty() || bytes.back() == '\n');
  std::vector<LogLine> lines;
  std::istringstream stream(bytes);
  for (std::string line; std::getline(stream, line);) {
    std::smatch parts;
    if (!std::regex_match(line, parts, kLine)) {
      // A bad line fails the test without ending it, so the lines after it are still collected for
      // the caller's comparison.
      ADD_FAILURE() << "not a whole log line: " << line;
      continue;
    }
    // Group 0 is the whole match, so the parts start at 1. They are copied into strings here,
    // before the next getline overwrites the text they point into.
    lines.push_back(LogLine{parts[1], parts[2], parts[3]});
  }
  return lines;
}

// Drops the time and the process, which differ from one run to the next, so that what is left can
// be compared with a fixed list.
std::vector<std::string> Events(const std::vector<LogLine>& lines) {
  std::vector<std::string> events;
  for (const LogLine& line : lines) events.push_back(line.event);
  return events;
}

// Puts one space between words and adds no quotes, the form in which the log's start line shows
// the arguments: {"--log", "x"} gives "--log x".
std::string Joined(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  return joined;
}

// The last number of a time is its offset in seconds east of UTC. The second case has -(10800 +
// 1800) = -12600, which must come out as -03:30, with one sign for hours and minutes together; an
// offset of 0 is written +00:00. Single digits are padded to two.
TEST(RunLogTime, IsIso8601WithTheOffsetFromUtc) {
  const struct {
    LocalTime time;
    const char* text;
  } cases[] = {
      {{{2026, 12, 24}, 3, 15, 0, 3600}, "2026-12-24T03:15:00+01:00"},
      {{{2027, 1, 2}, 23, 5, 9, -(3 * 3600 + 30 * 60)}, "2027-01-02T23:05:09-03:30"},
      {{{1999, 7, 31}, 0, 0, 59, 0}, "1999-07-31T00:00:59+00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(Iso8601Text(c.time), c.text);
}

class RunLog : public ::testing::Test {
 protected:
  // The run's arguments: the options, then the tree's five.
  std::vector<std::string> Arguments(std::vector<std::string> options) const {
    // The options come first and the tree's arguments follow. The vector is the caller's by value,
    // so extending it changes nothing outside.
    for (const std::string& argument : tree_.Arguments(tree_.master.string())) options.push_back(argument);
    return options;
  }

  // Must stay above log_, whose initialiser reads this tree's root: members are built in the order
  // they are declared.
  testing::ImportTree tree_;
  const fs::path log_ = tree_.root.path() / "kovalix.log";
};

// The listing has six lines but the end counts 4 entries, 1 + 1 + 0 + 1 + 1: the heading "Uploads"
// and GONE.ZIP, which is in neither directory, get no line in the log and no place in the count.
TEST_F(RunLog, HasALineForEachEventOfARun) {
  WriteFileBytes(tree_.in / "a.zip", "12345");
  WriteFileBytes(tree_.in / "b.zip", "bb");
  // The same name in both directories makes B.ZIP a copy over an existing file, after which its
  // source is kept.
  WriteFileBytes(tree_.out / "b.zip", "older b");
  // OLD.ZIP is in the output directory alone, which is what separates "not found" from GONE.ZIP's
  // silence.
  WriteFileBytes(tree_.out / "old.zip", "old");
  fs::create_symlink("/dev/zero", tree_.in / "zero.zip");
  WriteFileBytes(tree_.Listing(),
                 "Uploads\r\nA.ZIP        One\r\nB.ZIP        Two\r\nOLD.ZIP      Moved before\r\n"
                 "ZERO.ZIP     A link\r\nGONE.ZIP     In neither directory\r\n");
  const std::vector<std::string> arguments = Arguments({"--exit-status", "--sync", "--log", log_.string()});
  // A POSIX TZ rule counts hours west of UTC as positive, so -5:30 stands for the +05:30 expected
  // in the log.
  testing::RunOptions zone;
  // Half an hour off a whole hour, so that the offset's minutes show; no time zone data needed.
  zone.environment = {{"TZ", "<+0530>-5:30"}};
  const auto run = testing::RunKovalix(arguments, zone);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.standardError, " 261 \r\n") << "the console is unchanged";

  const std::vector<LogLine> lines = LogLines(log_);
  // The start line is built from the arguments passed, because the tree's paths are not known
  // before the test runs.
  EXPECT_EQ(Events(lines), (std::vector<std::string>{
                               "start: " + Joined(arguments),
                               "moved A.ZIP, 5 bytes: recorded, source deleted, line leaves FILES.BBS",
                               "copied over B.ZIP, 2 bytes: recorded, OUTPUTDIR's file replaced, source kept, line "
                               "leaves FILES.BBS",
                               "not found OLD.ZIP: not in INPUTDIR, line stays in FILES.BBS",
                               "not copied ZERO.ZIP: copy result 261, source kept, line stays in FILES.BBS",
                               "end: 4 entries handled: 1 moved, 1 copied over, 0 copied from a changed source, 1 not "
                               "found, 1 not copied; FILES.BBS rewritten; exit status 1",
                           }));
  for (const LogLine& line : lines) {
    EXPECT_EQ(line.pid, lines.front().pid);
    EXPECT_TRUE(line.time.ends_with("+05:30")) << line.time;
  }
}

// The run ends at the second of three entries, so C.ZIP leaves no trace. RO.ZIP is among the 2
// handled but under none of the outcomes, which add up to 1.
TEST_F(RunLog, AFatalReportIsLoggedWithTheEntryItEndedAt) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.in / "ro.zip", "ro");
  // The file can still be read, so it is copied and recorded; the failure comes afterwards and
  // leaves the source in place.
  fs::permissions(tree_.in / "ro.zip", fs::perms::owner_read);
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\nRO.ZIP       Read-only\r\nC.ZIP        Not reached\r\n");
  // Gives the log as one argument with an equals sign, where the other tests use two arguments.
  const std::vector<std::string> arguments = Arguments({"--log=" + log_.string()});
  // Without --exit-status even a fatal report ends the run with 0, and the log's end line shows
  // that same number.
  EXPECT_EQ(testing::RunKovalix(arguments).exitCode, 0);
  EXPECT_EQ(Events(LogLines(log_)),
            (std::vector<std::string>{
                "start: " + Joined(arguments),
                "moved A.ZIP, 1 byte: recorded, source deleted, line leaves FILES.BBS",
                "run ended at RO.ZIP, 2 bytes: copied, recorded, source kept, line stays in FILES.BBS",
                "fatal report: Error # 75 (Path/File access error) In Writing To Master.Dir File.",
                "end: 2 entries handled: 1 moved, 0 copied over, 0 copied from a changed source, 0 not found, 0 not "
                "copied; FILES.BBS not rewritten; exit status 0",
            }));
}

TEST_F(RunLog, ARunThatEndsBeforeItsListingSaysWhy) {
  struct EndCase {
    // What follows the options. Left empty, it counts as no command line at all, although the
    // options are there.
    std::vector<std::string> dosArguments;
    std::vector<std::string> events;  // after the start
  };
  // The third case has a full command line, but this test writes no listing, so the run fails when
  // it opens FILES.BBS.
  const EndCase cases[] = {
      {{}, {"end: no command line, the usage shown; exit status 2"}},
      {{"IN", "OUT"}, {"report: Illegal function call in command line", "end: the command line refused; exit status 2"}},
      {tree_.Arguments(tree_.master.string()),
       {"fatal report: Error # 53 (File not found) In Reading The Files.Bbs File.",
        "end: 0 entries handled: 0 moved, 0 copied over, 0 copied from a changed source, 0 not found, 0 not copied; "
        "FILES.BBS not rewritten; exit status 3"}},
  };
  for (const EndCase& c : cases) {
    // Runs append to the log, so without this a case would also find the lines of the case before
    // it. Removing a missing file is no error.
    fs::remove(log_);
    std::vector<std::string> arguments{"--exit-status", "--log", log_.string()};
    arguments.insert(arguments.end(), c.dosArguments.begin(), c.dosArguments.end());
    SCOPED_TRACE(Joined(arguments));
    (void)testing::RunKovalix(arguments);
    std::vector<std::string> events{"start: " + Joined(arguments)};
    events.insert(events.end(), c.events.begin(), c.events.end());
    EXPECT_EQ(Events(LogLines(log_)), events);
  }
}

// FILES.BBS replaced by another program while the run is held after its first move: the run leaves
// it as it is, and its end says so.
TEST_F(RunLog, TheEndSaysWhenAChangedListingWasLeftAsItIs) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.in / "b.zip", "b");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\nB.ZIP        Two\r\n");
  testing::PausedRun run(Arguments({"--exit-status", "--log", log_.string()}), testing::kBanner + "Moving: A.ZIP       ");
  // The listing must change after the run has taken in its entries, so the test stops here if the
  // run was not held. B.ZIP is still moved below, though the new listing does not name it.
  ASSERT_TRUE(run.Paused());
  WriteFileBytes(tree_.Listing(), "EDITED.ZIP   By the sysop\r\n");
  // Leaving the listing alone does not count as a failure: the status is 0 even with
  // --exit-status.
  EXPECT_EQ(run.Finish().exitCode, 0);
  EXPECT_EQ(Events(LogLines(log_)).back(),
            "end: 2 entries handled: 2 moved, 0 copied over, 0 copied from a changed source, 0 not found, 0 not "
            "copied; FILES.BBS not rewritten; exit status 0");
}

// Two runs at the same time, each on a tree of its own, append to one log: every line is whole,
// and each run's lines are all there in their order.
TEST_F(RunLog, TwoRunsShareOneLog) {
  constexpr int kFiles = 200;
  testing::ImportTree other;
  std::string listing;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "F" + std::to_string(i) + ".ZIP";
    // Pads the name to 13 columns: F0.ZIP gets 7 spaces and F199.ZIP gets 5. The longest name has
    // 8 characters, so the unsigned subtraction cannot wrap.
    listing += name + std::string(13 - name.size(), ' ') + "An upload\r\n";
    WriteFileBytes(tree_.in / name, "a");
    WriteFileBytes(other.in / name, "b");
  }
  WriteFileBytes(tree_.Listing(), listing);
  WriteFileBytes(other.Listing(), listing);
  // The log exists before either run starts, so both append to a file that is already there.
  WriteFileBytes(log_, "");
  std::vector<std::string> arguments[2] = {Arguments({"--log", log_.string()}), {"--log", log_.string()}};
  for (const std::string& argument : other.Arguments(other.master.string())) arguments[1].push_back(argument);
  std::thread second([&arguments] { (void)testing::RunKovalix(arguments[1]); });
  (void)testing::RunKovalix(arguments[0]);
  // The log is complete once both runs have ended, and the thread uses arguments by reference, so
  // it must be joined before either is relied on or goes away.
  second.join();

  const std::vector<LogLine> lines = LogLines(log_);
  // A start, 200 moves and an end for each run make 404. A line lost, or joined to another,
  // changes this count.
  ASSERT_EQ(lines.size(), 2u * (kFiles + 2));
  std::vector<std::string> pids;
  for (const LogLine& line : lines) {
    // Either run may start first, so the processes are taken from the start lines and not assumed.
    if (line.event.starts_with("start: ")) pids.push_back(line.pid);
  }
  ASSERT_EQ(pids.size(), 2u);
  for (const std::string& pid : pids) {
    SCOPED_TRACE(pid);
    std::vector<std::string> events;
    for (const LogLine& line : lines) {
      if (line.pid == pid) events.push_back(line.event);
    }
    // Stops the test on a wrong count, because the loop below indexes up to events[kFiles].
    ASSERT_EQ(events.size(), kFiles + 2u);
    EXPECT_TRUE(events.front().starts_with("start: --log "));
    for (int i = 0; i < kFiles; ++i) {
      EXPECT_EQ(events[i + 1], "moved F" + std::to_string(i) + ".ZIP, 1 byte: recorded, source deleted, line leaves FILES.BBS");
    }
    // The 200 is kFiles written out, so the two must be changed together.
    EXPECT_TRUE(events.back().starts_with("end: 200 entries handled: 200 moved, "));
  }
}

// A log that takes no more lines does not stop the run; standard error says so once it ends.
TEST_F(RunLog, ALogThatCannotBeWrittenToLeavesTheRunAsItIs) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full, which makes every write fail as on a full disk";
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  // The device opens like a file and fails at the write, so this reaches a failure after the log
  // has been opened. The status stays 0 even with --exit-status.
  const auto run = testing::RunKovalix(Arguments({"--exit-status", "--log", "/dev/full"}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardError,
            "kovalix: cannot write to the log '/dev/full': No space left on device; the run's later lines are not in it\n");
  EXPECT_TRUE(fs::exists(tree_.out / "A.ZIP"));
  // The listing's one entry was moved, so its line is gone and the rewritten listing is empty.
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "");
}

// Regular files in INPUTDIR that no entry names (a case twin of a listed name among them, which the
// run's lookup passes over) are shown in the plan, get a log line each and are counted at the
// end; the run's own files, directories, links and pipes are not. The console is the DOS one.
TEST_F(RunLog, UnlistedUploadsAreShownLoggedAndCounted) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.in / "B.ZIP", "b");
  WriteFileBytes(tree_.in / "b.zip", "twin of B");
  WriteFileBytes(tree_.in / "never listed.tar.gz", "long name");
  WriteFileBytes(tree_.in / "up\x01load", "odd byte");
  WriteFileBytes(tree_.in / ".kovalix-a1b2c3", "leftover");
  WriteFileBytes(tree_.in / "MASTER.DIR", "");
  fs::create_directory(tree_.in / "sub");
  fs::create_symlink("a.zip", tree_.in / "link.zip");
  ASSERT_EQ(::mkfifo((tree_.in / "pipe").c_str(), 0600), 0);
  const std::string listing = "A.ZIP        One\r\nB.ZIP        Two\r\n";
  WriteFileBytes(tree_.Listing(), listing);
  const fs::path log = tree_.in / "import.log";
  std::vector<std::string> arguments = {"--log", log.string(), tree_.in.string(), tree_.out.string(),
                                        (tree_.in / "MASTER.DIR").string(), "46", "004"};

  arguments.insert(arguments.begin(), "--dry-run");
  const std::string plan = testing::RunKovalix(arguments).standardOutput;
  EXPECT_NE(plan.find("\nIn INPUTDIR, but not named by FILES.BBS (a run leaves them as they are):\n"
                      "  b.zip\n  never listed.tar.gz\n  up\\x01load\n\nSummary\n"),
            std::string::npos)
      << plan;
  arguments.erase(arguments.begin());

  const auto run = testing::RunKovalix(arguments);
  const auto plain = [&] {
    testing::ImportTree other;
    WriteFileBytes(other.in / "a.zip", "a");
    WriteFileBytes(other.in / "B.ZIP", "b");
    WriteFileBytes(other.Listing(), listing);
    return testing::RunKovalix(other.Arguments(other.master.string())).standardOutput;
  }();
  EXPECT_EQ(run.standardOutput, plain);
  const std::vector<std::string> events = Events(LogLines(log));
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(std::vector<std::string>(events.begin() + 1, events.begin() + 4),
            (std::vector<std::string>{
                "not listed b.zip: in INPUTDIR, but FILES.BBS does not name it; left as it is",
                "not listed never listed.tar.gz: in INPUTDIR, but FILES.BBS does not name it; left as it is",
                "not listed up\\x01load: in INPUTDIR, but FILES.BBS does not name it; left as it is",
            }));
  EXPECT_EQ(events.back(),
            "end: 2 entries handled: 2 moved, 0 copied over, 0 copied from a changed source, 0 not found, 0 not "
            "copied; 3 files in INPUTDIR not listed; FILES.BBS rewritten; exit status 0");
  EXPECT_TRUE(fs::exists(tree_.in / "b.zip"));
}

// On a full disk a line that fits only in part is taken off again: the log ends with the last
// whole line, and the next run's first line does not join a piece of another.
TEST_F(RunLog, OnAFullDiskALineIsWholeOrNotThere) {
  const fs::path disk = tree_.root.path() / "disk";
  fs::create_directory(disk);
  const testing::SmallDisk small(disk, "4k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a small disk: " << small.Refusal();
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  const fs::path log = disk / "kovalix.log";
  // Room for 40 more bytes, less than a start line.
  const std::string before = std::string(4096 - 41, '#') + "\n";
  WriteFileBytes(log, before);
  const auto run = testing::RunKovalix(Arguments({"--log", log.string()}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardError, "kovalix: cannot write to the log '" + log.string() +
                                   "': No space left on device; the run's later lines are not in it\n");
  EXPECT_EQ(ReadFileBytes(log), before);
  EXPECT_TRUE(fs::exists(tree_.out / "A.ZIP"));
}

// A log that cannot be opened, a named pipe that no program reads among them, ends the run before
// it touches anything, and the dry run, which looks whether it opens, ends as the run would.
TEST_F(RunLog, ALogThatCannotBeOpenedEndsARunAndItsDryRunAlike) {
  const fs::path pipe = tree_.root.path() / "log.pipe";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  const std::string before = testing::TreeSnapshot(tree_.root.path());
  const struct {
    fs::path log;
    const char* reason;
  } cases[] = {
      {pipe, "No such device or address"},
      {tree_.root.path() / "missing" / "x.log", "No such file or directory"},
  };
  for (const auto& c : cases) {
    for (const bool dryRun : {false, true}) {
      SCOPED_TRACE(c.log.string() + (dryRun ? " (dry run)" : ""));
      std::vector<std::string> options = {"--exit-status", "--log", c.log.string()};
      if (dryRun) options.insert(options.begin(), "--dry-run");
      const auto run = testing::RunKovalix(Arguments(options));
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.standardOutput, "");
      EXPECT_EQ(run.standardError, "kovalix: cannot open the log '" + c.log.string() + "': " + c.reason + "\n");
      EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), before);
    }
  }
}

// A log that is, or would be created as, FILES.BBS, the master directory file, a file of INPUTDIR
// that the listing names or a listed name in OUTPUTDIR, directly or through a link, is refused by the run and its dry run alike:
// exit status 2, nothing touched, nothing written to it. One of another name in INPUTDIR is a log.
TEST_F(RunLog, ALogThatIsOneOfTheRunsFilesIsRefused) {
  const fs::path master = tree_.root.path() / "MASTER.DIR";
  const std::string listing = "A.ZIP        One\r\nNEW.ZIP      Not here yet\r\nOLD.ZIP      Moved before\r\n";
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), listing);
  WriteFileBytes(master, "OLD\r\n");
  WriteFileBytes(tree_.out / "OLD.ZIP", "old");
  fs::create_symlink(tree_.Listing(), tree_.root.path() / "to-listing.log");
  fs::create_symlink(tree_.in / "FILES.BBS", tree_.root.path() / "dangling.log");
  fs::create_hard_link(tree_.in / "a.zip", tree_.root.path() / "a-too.log");
  const std::string kFilesBbs = "FILES.BBS";
  const std::string kMaster = "the master directory file";
  const std::string kListed = "a file that FILES.BBS lists, in INPUTDIR or where its copy goes in OUTPUTDIR";
  const struct {
    const char* what;
    fs::path log;
    std::string is;
    bool listingThere = true;
  } cases[] = {
      {"FILES.BBS itself", tree_.Listing(), kFilesBbs},
      {"FILES.BBS in another case", tree_.in / "FILES.BBS", kFilesBbs},
      {"a link to FILES.BBS", tree_.root.path() / "to-listing.log", kFilesBbs},
      {"the master directory file", master, kMaster},
      {"a listed upload", tree_.in / "a.zip", kListed},
      {"a hard link to a listed upload", tree_.root.path() / "a-too.log", kListed},
      {"a listed upload yet to come", tree_.in / "new.zip", kListed},
      {"where a listed upload's copy goes", tree_.out / "a.zip", kListed},
      {"a file under a listed name in OUTPUTDIR", tree_.out / "old.zip", kListed},
      {"FILES.BBS yet to come, through a link", tree_.root.path() / "dangling.log", kFilesBbs, false},
  };
  for (const auto& c : cases) {
    for (const bool dryRun : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (dryRun ? " (dry run)" : ""));
      if (!c.listingThere) fs::rename(tree_.Listing(), tree_.root.path() / "listing.away");
      const std::string before = testing::TreeSnapshot(tree_.root.path());
      std::vector<std::string> arguments = {"--log", c.log.string(), tree_.in.string(), tree_.out.string(),
                                            master.string(), "46", "004"};
      if (dryRun) arguments.insert(arguments.begin(), "--dry-run");
      const auto run = testing::RunKovalix(arguments);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.standardError, "kovalix: the log '" + c.log.string() + "' is " + c.is +
                                       ", which the run reads and changes; give the log a file of its own\n");
      EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), before);
      if (!c.listingThere) fs::rename(tree_.root.path() / "listing.away", tree_.Listing());
    }
  }
  // Not one of them: logged, and not an upload.
  const auto logged = testing::RunKovalix({"--log", (tree_.in / "import.log").string(), tree_.in.string(),
                                           tree_.out.string(), master.string(), "46", "004"});
  EXPECT_EQ(logged.exitCode, 0);
  EXPECT_EQ(logged.standardError, "");
  EXPECT_TRUE(fs::exists(tree_.out / "A.ZIP"));
  EXPECT_EQ(Events(LogLines(tree_.in / "import.log")).size(), 4u);
}

}  // namespace
}  // namespace kovalix
