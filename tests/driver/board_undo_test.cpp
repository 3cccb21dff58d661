// A run and its undo as a board has them, through the real binary: the uploads the mailer's user's
// and the run the board's user's, the mailer and another file area adding to FILES.BBS and to the
// master file between the two, or a new upload under a moved file's name; the undo's plan beside
// the undo it shows, the log of each, the run's directories held by the undo as by a run, and the
// journals and logs it refuses.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/held_run.h"
#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"
#include "tests/support/test_users.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The console text as the plan shows it: no bells, LF line ends.
std::string AsPlanText(const std::string& console) {
  std::string text;
  for (const char c : console) {
    if (c != '\a' && c != '\r') text += c;
  }
  return text;
}

// The events of a log, each line without its time and process id.
std::vector<std::string> LogEvents(const std::string& log) {
  std::vector<std::string> events;
  for (std::size_t at = 0; at < log.size();) {
    const std::size_t end = log.find('\n', at);
    const std::string line = log.substr(at, end - at);
    events.push_back(line.substr(line.find("]: ") + 3));
    at = end == std::string::npos ? log.size() : end + 1;
  }
  return events;
}

// Whether the ".kovalix-" files a killed run left on the way to a name count: an undo leaves
// them, for the next run to remove.
enum class Leftovers { Counted, Left };

// Every name below the root with its mode and, for a file, its bytes and modification time (but
// for FILES.BBS and the master file, whose times are an undo's own).
std::string Contents(const fs::path& root, const std::vector<fs::path>& ownTimes, Leftovers leftovers = Leftovers::Counted) {
  std::string contents;
  std::vector<fs::path> paths;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    if (leftovers == Leftovers::Left && item.path().filename().string().starts_with(".kovalix-")) continue;
    paths.push_back(item.path());
  }
  std::ranges::sort(paths);
  for (const fs::path& path : paths) {
    struct stat status{};
    ::lstat(path.c_str(), &status);
    contents += fs::relative(path, root).string() + " " + std::to_string(status.st_mode);
    if (S_ISREG(status.st_mode)) {
      if (std::ranges::find(ownTimes, path) == ownTimes.end()) {
        contents += " m" + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
      }
      contents += " [" + ReadFileBytes(path) + "]";
    }
    contents += "\n";
  }
  return contents;
}

// The tree the board's user runs in, INPUTDIR open to the mailer too; the uploads the mailer's,
// one with a user attribute and times to the nanosecond; OUTPUTDIR holding B.ZIP already.
class BoardTree {
 public:
  // False where the host gives no such users.
  [[nodiscard]] bool Make() {
    uploader_ = testing::UploaderUser();
    runner_ = testing::RunUser();
    if (!uploader_ || !runner_) return false;
    for (const fs::path& path : {tree.root.path(), tree.out, journalDir.path()}) {
      EXPECT_EQ(::chown(path.c_str(), runner_->uid, runner_->gid), 0);
      fs::permissions(path, fs::perms(0755));
    }
    fs::permissions(tree.in, fs::perms(0777));
    WriteUpload(tree.Listing(), kListing, 0666);
    WriteUpload(tree.in / "a.zip", "the bytes of a", 0604);
    WriteUpload(tree.in / "b.zip", "b, uploaded", 0644);
    EXPECT_EQ(::setxattr((tree.in / "a.zip").c_str(), "user.origin", "mailer", 6, 0), 0);
    const timespec times[2] = {{1600000000, 123456789}, {1600000100, 987654321}};
    EXPECT_EQ(::utimensat(AT_FDCWD, (tree.in / "a.zip").c_str(), times, 0), 0);
    WriteFileBytes(tree.out / "B.ZIP", "b, as OUTPUTDIR held it");
    WriteFileBytes(tree.master, kMasterBefore);
    for (const fs::path& path : {tree.out / "B.ZIP", tree.master}) {
      EXPECT_EQ(::chown(path.c_str(), runner_->uid, runner_->gid), 0);
    }
    return true;
  }

  // A file the mailer writes, as its user's.
  void WriteUpload(const fs::path& path, const std::string& bytes, mode_t mode) const {
    WriteFileBytes(path, bytes);
    EXPECT_EQ(::chown(path.c_str(), uploader_->uid, uploader_->gid), 0);
    EXPECT_EQ(::chmod(path.c_str(), mode), 0);
  }

  [[nodiscard]] std::vector<std::string> ImportArguments() const {
    std::vector<std::string> arguments{"--settle", "0", "--log", log, "--journal", journal};
    for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
    return arguments;
  }
  [[nodiscard]] testing::ProgramRun Import() const { return AsTheBoard(ImportArguments()); }
  [[nodiscard]] testing::ProgramRun Undo(std::vector<std::string> options = {}) const {
    options.insert(options.end(), {"--exit-status", "--log", log, "--undo", journal});
    return AsTheBoard(options);
  }
  // The binary run as the board's user.
  [[nodiscard]] testing::ProgramRun AsTheBoard(const std::vector<std::string>& arguments) const {
    testing::RunOptions options;
    options.user = &*runner_;
    return testing::RunKovalix(arguments, options);
  }
  // The first run of the journal as its lines name it: PID@TIME.
  [[nodiscard]] std::string JournaledRun() const {
    const std::string lines = ReadFileBytes(journal);
    return lines.substr(2, lines.find('\t', 2) - 2);
  }

  const std::string kListing = "A.ZIP        One\r\nB.ZIP        Two\r\n";
  const std::string kMasterBefore = std::string("EARLIER.ZIP      12  01-01-27  BEFORE\r\n") + '\x1A';
  testing::ImportTree tree;
  testing::TempDir journalDir;
  const std::string journal = journalDir / "area.journal";
  const std::string log = journalDir / "area.log";

  [[nodiscard]] const testing::TestUser& Runner() const { return *runner_; }

 private:
  std::optional<testing::TestUser> uploader_;
  std::optional<testing::TestUser> runner_;
};

class BoardUndo : public ::testing::Test, protected BoardTree {
 protected:
  void SetUp() override {
    if (!Make()) GTEST_SKIP() << "no users of the board's kind can be made here (not root)";
  }
};

// What the mailer and another area added between the run and its undo stays; the rest is as it was
// (the owner aside, which the board's user cannot give back), and the undo does what its plan said.
TEST_F(BoardUndo, AnUndoGivesBackTheRunAndKeepsWhatOthersAddedMeanwhile) {
  const auto import = Import();
  ASSERT_EQ(tree.InputNames(), (std::vector<std::string>{"b.zip", "files.bbs"})) << import.standardOutput;
  const std::string mailersLine = "C.ZIP        Three, by the mailer\r\n";
  WriteFileBytes(tree.Listing(), ReadFileBytes(tree.Listing()) + mailersLine);
  WriteUpload(tree.in / "c.zip", "c", 0644);
  const std::string othersRecord = "OTHER.ZIP         3  01-04-27  ANOTHER AREA'S                              005\r\n";
  WriteFileBytes(tree.master, ReadFileBytes(tree.master) + othersRecord);

  const std::string run = JournaledRun();
  const auto plan = Undo({"--dry-run"});
  const auto undo = Undo();
  EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput << undo.standardError;
  EXPECT_EQ(undo.standardOutput, "Undoing The Run Of " + run.substr(run.find('@') + 1) +
                                     "\r\nMoved Back: A.ZIP       .\r\nUndone: B.ZIP       , Replaced File Back.\r\n"
                                     "2 Records Taken Out Of The Master File.\r\nFILES.BBS Put Back As It Was.\r\n");
  EXPECT_EQ(plan.standardOutput, "Plan of an undo from the journal " + journal + "; nothing is changed.\n\n" +
                                     AsPlanText(undo.standardOutput));

  EXPECT_EQ(tree.InputNames(), (std::vector<std::string>{"a.zip", "b.zip", "c.zip", "files.bbs"}));
  EXPECT_EQ(ReadFileBytes(tree.Listing()), kListing + mailersLine);
  EXPECT_EQ(ReadFileBytes(tree.master), kMasterBefore.substr(0, kMasterBefore.size() - 1) + othersRecord);
  EXPECT_EQ(ReadFileBytes(tree.out / "B.ZIP"), "b, as OUTPUTDIR held it");
  EXPECT_FALSE(fs::exists(tree.out / "A.ZIP"));
  const fs::path a = tree.in / "a.zip";
  struct stat status{};
  ASSERT_EQ(::stat(a.c_str(), &status), 0);  // before the read below, which may move its access time
  EXPECT_EQ(status.st_mode & 07777, 0604u);
  EXPECT_EQ(status.st_atim.tv_sec, 1600000000);
  EXPECT_EQ(status.st_atim.tv_nsec, 123456789);
  EXPECT_EQ(status.st_mtim.tv_sec, 1600000100);
  EXPECT_EQ(status.st_mtim.tv_nsec, 987654321);
  char origin[16] = {};
  EXPECT_EQ(::getxattr(a.c_str(), "user.origin", origin, sizeof origin), 6);
  EXPECT_STREQ(origin, "mailer");
  EXPECT_EQ(ReadFileBytes(a), "the bytes of a");

  // The log tells the undo as it tells the run, and so does an undo with nothing left to take back.
  EXPECT_EQ(Undo().standardOutput, "Nothing Left To Undo.\r\n");
  const std::vector<std::string> events = LogEvents(ReadFileBytes(log));
  const std::string start = "start: --exit-status --log " + log + " --undo " + journal;
  ASSERT_GE(events.size(), 9u);
  const std::vector<std::string> undoEvents(events.end() - 9, events.end());
  EXPECT_EQ(undoEvents[0], start);
  EXPECT_EQ(undoEvents[1], "undo of the run " + run);
  EXPECT_EQ(undoEvents[2], "undone A.ZIP: moved back to INPUTDIR");
  EXPECT_TRUE(undoEvents[3].starts_with("undone B.ZIP:")) << undoEvents[3];
  EXPECT_EQ(std::vector<std::string>(undoEvents.begin() + 4, undoEvents.end()),
            (std::vector<std::string>{"undo over: everything taken back", "end: exit status 0", start,
                                      "undo: nothing left to take back", "end: exit status 0"}));
}

// A run killed as it deletes the mailer's first upload is finished by the next run, both as the
// board runs them; taken back run by run, the tree is as it was before the first.
TEST_F(BoardUndo, ARunKilledAsItDeletesAnUploadIsFinishedThenTakenBackWhole) {
  const std::string before = Contents(tree.root.path(), {tree.Listing(), tree.master});
  const std::string masterBefore = ReadFileBytes(tree.master);
  const auto killed = testing::RunKilledAtCall(ImportArguments(), [](long call) { return call == SYS_unlinkat; }, &Runner());
  ASSERT_EQ(killed.exitCode, -1) << killed.standardOutput;
  ASSERT_TRUE(fs::exists(tree.in / "a.zip")) << "killed before the upload's delete";
  const auto next = Import();
  EXPECT_EQ(next.exitCode, 0);
  EXPECT_NE(next.standardOutput.find("\r\nFinished: A.ZIP       , Errased.\r\n"), std::string::npos) << next.standardOutput;
  EXPECT_FALSE(fs::exists(tree.in / "a.zip"));
  for (int undos = 0;; ++undos) {
    ASSERT_LT(undos, 5) << "an undo that takes back nothing, again and again";
    const auto undo = Undo();
    ASSERT_EQ(undo.exitCode, 0) << undo.standardOutput;
    if (undo.standardOutput == "Nothing Left To Undo.\r\n") break;
  }
  EXPECT_EQ(Contents(tree.root.path(), {tree.Listing(), tree.master}), before);
  EXPECT_EQ(ReadFileBytes(tree.Listing()), kListing);
  EXPECT_EQ(ReadFileBytes(tree.master), masterBefore);
}

// What an undo refuses before it looks at anything, as does its dry run: a journal the board's
// user may not read, or a directory; a log that is the journal, or FILES.BBS or the master file of
// the run it would take back (through a link or not), which the undo changes.
TEST_F(BoardUndo, JournalsAndLogsTheUndoAndItsPlanRefuse) {
  ASSERT_EQ(Import().exitCode, 0);
  const std::string unreadable = journalDir / "root.journal";
  fs::copy_file(journal, unreadable);
  ASSERT_EQ(::chmod(unreadable.c_str(), 0600), 0);
  const std::string masterLink = journalDir / "master.link";
  fs::create_symlink(tree.master, masterLink);
  const std::string directory = journalDir.path().string();
  const struct {
    std::vector<std::string> arguments;
    std::string refusal;
  } kCases[] = {
      {{"--undo", unreadable}, "kovalix: cannot take back from the journal '" + unreadable + "': "},
      {{"--undo", directory}, "kovalix: cannot take back from the journal '" + directory + "': "},
      {{"--log", journal, "--undo", journal}, "kovalix: the log '" + journal + "' is the journal, "},
      {{"--log", tree.Listing().string(), "--undo", journal}, "kovalix: the log '" + tree.Listing().string() + "' is FILES.BBS, "},
      {{"--log", masterLink, "--undo", journal}, "kovalix: the log '" + masterLink + "' is the master directory file, "},
  };
  const std::string before = testing::TreeSnapshot(tree.root.path());
  const std::string journaled = ReadFileBytes(journal);
  for (const auto& c : kCases) {
    for (const bool dryRun : {false, true}) {
      SCOPED_TRACE(c.refusal + (dryRun ? " (dry run)" : ""));
      std::vector<std::string> arguments{"--exit-status"};
      if (dryRun) arguments.push_back("--dry-run");
      arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
      const auto refused = AsTheBoard(arguments);
      EXPECT_EQ(refused.exitCode, 2);
      EXPECT_EQ(refused.standardOutput, "");
      EXPECT_TRUE(refused.standardError.starts_with(c.refusal)) << refused.standardError;
    }
  }
  EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), before);
  EXPECT_EQ(ReadFileBytes(journal), journaled);
}

// A file another program put where a moved file came from is not the run's to take over: the
// entry is left whole, its copy in OUTPUTDIR and its record kept, and the plan says so too. A name
// that differs only in case is another name, beside which the file goes back.
TEST(BoardUndoAfterAnUpload, AFileThatTookTheSourcesNameSinceKeepsItAndTheCopyStays) {
  const struct {
    std::string upload;
    std::string line;
    int status;
  } kCases[] = {
      {"a.zip", "\aLeft: A.ZIP       , Not Moved Back (File exists), Not Undone!\r\n", 1},
      {"A.ZIP", "Moved Back: A.ZIP       .\r\n", 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.upload);
    BoardTree board;
    if (!board.Make()) GTEST_SKIP() << "no users of the board's kind can be made here (not root)";
    ASSERT_EQ(board.Import().exitCode, 0);
    board.WriteUpload(board.tree.in / c.upload, "a new upload", 0644);
    const auto plan = board.Undo({"--dry-run"});
    const auto undo = board.Undo();
    EXPECT_EQ(undo.exitCode, c.status);
    EXPECT_NE(undo.standardOutput.find(c.line), std::string::npos) << undo.standardOutput;
    EXPECT_EQ(plan.standardOutput.substr(plan.standardOutput.find("\n\n") + 2), AsPlanText(undo.standardOutput));
    EXPECT_EQ(ReadFileBytes(board.tree.in / c.upload), "a new upload");
    const bool left = c.status != 0;
    EXPECT_EQ(fs::exists(board.tree.out / "A.ZIP"), left);
    if (left) {
      EXPECT_EQ(ReadFileBytes(board.tree.out / "A.ZIP"), "the bytes of a");
      EXPECT_NE(ReadFileBytes(board.tree.master).find("A.ZIP "), std::string::npos) << "its record stays";
      EXPECT_EQ(ReadFileBytes(board.tree.Listing()), "B.ZIP        Two\r\n") << "its line stays out";
    } else {
      EXPECT_EQ(ReadFileBytes(board.tree.in / "a.zip"), "the bytes of a");
    }
  }
}

// An undo holds the run's INPUTDIR and OUTPUTDIR as a run does: while another run holds them it
// changes nothing, and says so, as its plan does; a run started while it works there ends as one
// that finds them held, and takes it for no stopped undo.
TEST(UndoAndOtherRuns, AnUndoHoldsTheRunsDirectoriesAsARunDoes) {
  testing::ImportTree tree;
  WriteFileBytes(tree.Listing(), "A.ZIP        One\r\nB.ZIP        Two\r\n");
  WriteFileBytes(tree.in / "a.zip", "a");
  WriteFileBytes(tree.in / "b.zip", "b");
  const testing::TempDir journalDir;
  const std::string journal = journalDir / "area.journal";
  std::vector<std::string> import{"--exit-status", "--journal", journal};
  for (const std::string& argument : tree.Arguments(tree.master.string())) import.push_back(argument);
  const std::vector<std::string> undo{"--exit-status", "--undo", journal};
  ASSERT_EQ(testing::RunKovalix(import).exitCode, 0);
  const std::string moved = testing::TreeSnapshot(tree.root.path());
  const std::string journaled = ReadFileBytes(journal);
  {
    const int holder = ::open(tree.out.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    const auto held = testing::RunKovalix(undo);
    std::vector<std::string> dryRun{"--dry-run"};
    dryRun.insert(dryRun.end(), undo.begin(), undo.end());
    const auto plan = testing::RunKovalix(dryRun);
    ::close(holder);
    EXPECT_EQ(held.exitCode, 3);
    EXPECT_EQ(held.standardOutput, "\aINPUTDIR Or OUTPUTDIR Held By Another Run, Nothing Undone!\r\n");
    EXPECT_EQ(plan.exitCode, 3);
    EXPECT_NE(plan.standardOutput.find("Another run holds INPUTDIR or OUTPUTDIR now."), std::string::npos)
        << plan.standardOutput;
    EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), moved);
    EXPECT_EQ(ReadFileBytes(journal), journaled);
  }
  std::optional<testing::ProgramRun> run;
  const auto undone = testing::RunHeldAtCalls(undo, [&](long call) {
    if (!run && call == SYS_renameat2) run = testing::RunKovalix(import);
  });
  ASSERT_TRUE(run.has_value()) << "the undo moved nothing back";
  EXPECT_EQ(run->exitCode, 3) << run->standardOutput;
  EXPECT_NE(run->standardOutput.find("Error # 70"), std::string::npos) << run->standardOutput;
  EXPECT_EQ(undone.exitCode, 0) << undone.standardOutput;
  EXPECT_EQ(tree.InputNames(), (std::vector<std::string>{"a.zip", "b.zip", "files.bbs"}));
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "A.ZIP        One\r\nB.ZIP        Two\r\n");
  EXPECT_TRUE(testing::NamesIn(tree.out).empty());
}

// A tool that saves the master file anew (a new file under its name) between the run and its undo
// leaves the run's records where they were: the undo takes them out of the file there now, and
// where the tool changed one, leaves that entry whole.
TEST(UndoAfterATool, AMasterFileSavedAnewLosesTheRunsRecordsThatStillStand) {
  const std::string other = "TOOL.ZIP          3  01-04-27  SAVED BY A TOOL                             007\r\n";
  const struct {
    const char* what;
    bool recordEdited;
    std::string line;
    int status;
  } kCases[] = {
      {"records as the run left them", false, "2 Records Taken Out Of The Master File.\r\n", 0},
      {"A.ZIP's record edited", true, "\aLeft: A.ZIP       , Record Gone From The Master File, Not Undone!\r\n", 1},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    testing::ImportTree tree;
    WriteFileBytes(tree.Listing(), "A.ZIP        One\r\nB.ZIP        Two\r\n");
    WriteFileBytes(tree.in / "a.zip", "a");
    WriteFileBytes(tree.in / "b.zip", "b");
    const testing::TempDir journalDir;
    const std::string journal = journalDir / "area.journal";
    std::vector<std::string> import{"--journal", journal};
    for (const std::string& argument : tree.Arguments(tree.master.string())) import.push_back(argument);
    ASSERT_EQ(testing::RunKovalix(import).exitCode, 0);
    std::string saved = ReadFileBytes(tree.master);
    if (c.recordEdited) saved.replace(saved.find("ONE"), 3, "UNO");
    WriteFileBytes(tree.master.string() + ".new", saved + other);
    fs::rename(tree.master.string() + ".new", tree.master);
    const auto undo = testing::RunKovalix({"--exit-status", "--undo", journal});
    EXPECT_EQ(undo.exitCode, c.status);
    EXPECT_NE(undo.standardOutput.find(c.line), std::string::npos) << undo.standardOutput;
    const std::string master = ReadFileBytes(tree.master);
    EXPECT_TRUE(master.ends_with(other)) << master;
    EXPECT_EQ(master.find("B.ZIP "), std::string::npos) << master;
    EXPECT_EQ(master.find("A.ZIP ") != std::string::npos, c.recordEdited) << master;
    EXPECT_EQ(fs::exists(tree.out / "A.ZIP"), c.recordEdited);
    const std::vector<std::string> inputNames =
        c.recordEdited ? std::vector<std::string>{"b.zip", "files.bbs"} : std::vector<std::string>{"a.zip", "b.zip", "files.bbs"};
    EXPECT_EQ(tree.InputNames(), inputNames);
  }
}

// A journaled run killed at any of its system calls, then taken back run by run by --undo, leaves
// the tree as it was before it: a copy in place, a record written, a file replaced, whatever the
// journal had yet to note.
TEST(UndoAfterAKill, ARunKilledAtAnyCallAndTakenBackLeavesTheTreeAsItWas) {
  for (std::uint64_t stop = 1;; ++stop) {
    SCOPED_TRACE("killed at stop " + std::to_string(stop));
    testing::ImportTree tree;
    WriteFileBytes(tree.Listing(), "A.ZIP        One\r\nB.ZIP        Two\r\nC.ZIP        Three\r\n");
    WriteFileBytes(tree.in / "a.zip", "a");
    WriteFileBytes(tree.in / "b.zip", "b, new");
    WriteFileBytes(tree.in / "c.zip", "c");
    WriteFileBytes(tree.out / "B.ZIP", "b, as OUTPUTDIR held it");
    WriteFileBytes(tree.master, std::string("EARLIER.ZIP      12  01-01-27  BEFORE\r\n") + '\x1A');
    const testing::TempDir journalDir;
    const std::string journal = journalDir / "area.journal";
    const std::vector<fs::path> ownTimes{tree.Listing(), tree.master};
    const std::string before = Contents(tree.root.path(), ownTimes);
    std::vector<std::string> import{"--journal", journal};
    for (const std::string& argument : tree.Arguments(tree.master.string())) import.push_back(argument);
    std::uint64_t stops = 0;
    const auto killed = testing::RunKilledAtCall(import, [&](long) { return ++stops == stop; });
    // Killed before its journal was made, it has changed nothing.
    for (int undos = 0; fs::exists(journal); ++undos) {
      ASSERT_LT(undos, 5) << "an undo that takes back nothing, again and again";
      const auto plan = testing::RunKovalix({"--dry-run", "--exit-status", "--undo", journal});
      const auto undo = testing::RunKovalix({"--exit-status", "--undo", journal});
      ASSERT_EQ(undo.exitCode, 0) << undo.standardOutput;
      // What the undo decides, its plan shows.
      std::string said = undo.standardOutput;
      std::erase(said, '\r');
      EXPECT_EQ(plan.standardOutput, "Plan of an undo from the journal " + journal + "; nothing is changed.\n\n" + said);
      EXPECT_EQ(plan.exitCode, undo.exitCode);
      if (undo.standardOutput == "Nothing Left To Undo.\r\n") break;
    }
    EXPECT_EQ(Contents(tree.root.path(), ownTimes, Leftovers::Left), before);
    if (killed.exitCode != -1) break;
  }
}

}  // namespace
}  // namespace kovalix
