// A journaled run killed on the way, finished by the next journaled run before its own work and by
// its own arguments and options: what the console, the log, the exit status and the plan say of it,
// and an entry another program changed meanwhile left as it is. (The kill trials check the finished trees at every instant.)
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "driver/journal_reading.h"
#include "driver/stopped_run.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/held_run.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

class StoppedRun : public ::testing::Test {
 protected:
  // A journaled run on A, B and C, killed once A is moved and B's copy is in place but not yet
  // recorded.
  void SetUp() override {
    for (const char* name : {"a.zip", "b.zip", "c.zip"}) WriteFileBytes(tree_.in / name, std::string(name) + " bytes");
    WriteFileBytes(tree_.Listing(), kListing);
    testing::PausedRun run(Arguments({"--journal", journal_.string()}), testing::kBanner + "Moving: A.ZIP       , Errased.\r\n");
    ASSERT_TRUE(run.Paused());
    // The run is killed as it goes out of scope.
  }

  std::vector<std::string> Arguments(std::vector<std::string> options) const {
    for (const std::string& argument : tree_.Arguments(tree_.master.string())) options.push_back(argument);
    return options;
  }

  // The time the killed run began, as its journal lines name it.
  std::string StoppedSince() const {
    const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
    EXPECT_FALSE(events.empty());
    return events.empty() ? "" : events.front().run.substr(events.front().run.find('@') + 1);
  }

  // The header is a line the DOS program's rewrite drops, and one that --keep-lines keeps.
  const std::string kListing = "-- this week --\r\nA.ZIP        One\r\nB.ZIP        Two\r\nC.ZIP        Three\r\n";
  testing::ImportTree tree_;
  const fs::path journal_ = tree_.root.path() / "kovalix.journal";
  const fs::path log_ = tree_.root.path() / "kovalix.log";
};

TEST_F(StoppedRun, TheNextRunFinishesItFirstAndSaysSo) {
  ASSERT_TRUE(fs::exists(tree_.out / "B.ZIP")) << "the kill came after B's copy was placed";
  ASSERT_EQ(ReadFileBytes(tree_.Listing()), kListing);
  const std::string since = StoppedSince();
  const auto run = testing::RunKovalix(Arguments({"--exit-status", "--log", log_.string(), "--journal", journal_.string()}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardOutput, testing::kBanner + "Finishing The Run Stopped Since " + since +
                                    "\r\n"
                                    "Finished: A.ZIP       , Line Dropped.\r\n"
                                    "Finished: B.ZIP       , Unrecorded Copy Removed.\r\n"
                                    "Moving: B.ZIP       , Errased.\r\n"
                                    "Moving: C.ZIP       , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "");
  EXPECT_TRUE(tree_.InputNames() == std::vector<std::string>{"files.bbs"});
  const std::string master = ReadFileBytes(tree_.master);
  for (const char* name : {"A.ZIP ", "B.ZIP ", "C.ZIP "}) EXPECT_EQ(Count(master, name), 1u) << name;

  const std::string log = ReadFileBytes(log_);
  EXPECT_NE(log.find("finished A.ZIP of the run "), std::string::npos) << log;
  EXPECT_NE(log.find("; 2 of stopped runs finished, 0 of them left as changed; exit status 0"), std::string::npos) << log;

  // The stopped run is finished once: a third run has nothing of it left to do.
  const auto third = testing::RunKovalix(Arguments({"--journal", journal_.string()}));
  EXPECT_EQ(third.standardOutput, testing::kBanner);
}

TEST_F(StoppedRun, AnEntryChangedSinceIsLeftReportedAndCounted) {
  // Another program takes A's copy away: A's record stays, but its file is gone.
  fs::remove(tree_.out / "A.ZIP");
  const auto run = testing::RunKovalix(Arguments({"--exit-status", "--journal", journal_.string()}));
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.standardOutput.find("\aFinished: A.ZIP       , Changed Since, Left As It Is!\r\n"), std::string::npos)
      << run.standardOutput;
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "A.ZIP        ONE\r\n");
  EXPECT_EQ(Count(ReadFileBytes(tree_.master), "A.ZIP "), 1u) << "nothing is recorded a second time";
}

TEST_F(StoppedRun, IsFinishedByItsOwnArgumentsAndOptionsNotThoseOfTheNextRun) {
  // The stopped run rewrites FILES.BBS as the DOS program does and records in area 004; the next run
  // keeps lines and records in area 007, which only entries of its own would show.
  std::vector<std::string> next = Arguments({"--keep-lines", "--journal", journal_.string()});
  next.back() = "007";
  // The plan is made by the same rules: the next run's own passes find no line left, the header
  // neither.
  std::vector<std::string> dryRun = next;
  dryRun.insert(dryRun.begin(), "--dry-run");
  const std::string plan = testing::RunKovalix(dryRun).standardOutput;
  EXPECT_NE(plan.find("MASTER.DIR 46 004\n"), std::string::npos) << plan;
  const std::string own = plan.substr(std::min(plan.find("Then the run's own:"), plan.size()));
  EXPECT_NE(own.find("  entries                 0\n"), std::string::npos) << plan;
  EXPECT_EQ(own.find("-- this week --"), std::string::npos) << plan;
  const auto run = testing::RunKovalix(next);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "") << "the stopped run's rewrite drops the header";
  const std::string master = ReadFileBytes(tree_.master);
  for (const char* name : {"A.ZIP ", "B.ZIP ", "C.ZIP "}) EXPECT_EQ(Count(master, name), 1u) << name;
  EXPECT_EQ(Count(master, "004\r\n"), 3u) << master;
}

TEST_F(StoppedRun, OnceTakenBackIsNotResumed) {
  ASSERT_EQ(testing::RunKovalix({"--undo", journal_.string()}).exitCode, 0);
  ASSERT_EQ(ReadFileBytes(tree_.Listing()), kListing);
  std::vector<std::string> next = Arguments({"--journal", journal_.string()});
  next.back() = "007";
  const auto run = testing::RunKovalix(next);
  EXPECT_EQ(run.standardOutput.find("Finishing The Run"), std::string::npos) << run.standardOutput;
  EXPECT_EQ(Count(ReadFileBytes(tree_.master), "007\r\n"), 3u) << "every entry is the next run's own";
}

// B's copy was in place, its "copied" line still held for the journal's next write: the undo
// knows it by the finisher's rule and takes it away, and leaves it, named and counted, once the
// source is no longer the file that was copied.
TEST_F(StoppedRun, ItsUndoTakesAwayACopyTheJournalHadYetToNote) {
  ASSERT_TRUE(fs::exists(tree_.out / "B.ZIP"));
  const auto undo = testing::RunKovalix({"--exit-status", "--undo", journal_.string()});
  EXPECT_EQ(undo.exitCode, 0);
  EXPECT_NE(undo.standardOutput.find("Undone: B.ZIP       , Copy Removed.\r\n"), std::string::npos) << undo.standardOutput;
  EXPECT_TRUE(fs::is_empty(tree_.out));
  EXPECT_EQ(ReadFileBytes(tree_.in / "b.zip"), "b.zip bytes");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), kListing);
}

TEST_F(StoppedRun, ItsUndoLeavesACopyItCannotTellFromAnotherFile) {
  WriteFileBytes(tree_.in / "b.zip", "b.zip, uploaded anew");
  const auto undo = testing::RunKovalix({"--exit-status", "--undo", journal_.string()});
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.standardOutput.find("\aLeft: B.ZIP       , Copy Changed Or Gone Since, Not Undone!\r\n"), std::string::npos)
      << undo.standardOutput;
  EXPECT_EQ(ReadFileBytes(tree_.out / "B.ZIP"), "b.zip bytes");
  EXPECT_EQ(ReadFileBytes(tree_.in / "b.zip"), "b.zip, uploaded anew");
}

// A record that a "record" line announced is found where the run appended it (at the master
// file's end then, or over its Ctrl-Z), never as an equal record that stood before it.
TEST(AnnouncedRecord, IsFoundOnlyWhereTheRunAppendedIt) {
  const std::string record = "B.ZIP           7  01-04-27  Two\r\n";
  const std::string earlier = "A.ZIP           1  01-04-27  One\r\n";
  const struct {
    std::string master;
    std::size_t sizeThen;
    std::optional<std::uint64_t> at;
  } cases[] = {
      {earlier + record, earlier.size(), earlier.size()},
      {earlier + record, earlier.size() + 1, earlier.size()},  // over the Ctrl-Z that ended the text
      {earlier + record, earlier.size() + record.size(), std::nullopt},  // an equal record, before it
      {record + record, record.size(), record.size()},
      {earlier, earlier.size(), std::nullopt},
  };
  for (const auto& c : cases) {
    const JournalEvent line{"1@T", "record",
                            {{"bytes", record}, {"master-size", std::to_string(c.sizeThen)}}};
    EXPECT_EQ(AnnouncedRecordAt(c.master, line), c.at) << c.master << " from " << c.sizeThen;
  }
}

TEST_F(StoppedRun, TheDryRunShowsWhatARunWouldFinishAndTouchesNothing) {
  const std::string before = testing::TreeSnapshot(tree_.root.path());
  const auto plan = testing::RunKovalix(Arguments({"--dry-run", "--exit-status", "--journal", journal_.string()}));
  EXPECT_EQ(plan.exitCode, 0);
  // The stopped run resumed: what it finishes of its entries begun, then its own passes.
  const std::string& text = plan.standardOutput;
  EXPECT_NE(text.find("It finishes what that run had begun:\n"
                      "       A.ZIP         copied and recorded, line leaves FILES.BBS\n"
                      "       B.ZIP         copied, never recorded: copy taken away, to be moved anew\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("    2  A.ZIP         finish: moved by the stopped run; line dropped\n"
                      "    3  B.ZIP         move, 11 bytes\n"
                      "    4  C.ZIP         move, 11 bytes\n"),
            std::string::npos)
      << text;
  // The run's own passes then find what the resumed run leaves: no entry.
  EXPECT_NE(text.find("Then the run's own:\n"), std::string::npos) << text;
  EXPECT_NE(text.substr(text.find("Then the run's own:")).find("  entries                 0\n"), std::string::npos) << text;
  EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), before);
}

// A listing that names FILES.BBS or the master directory file: the run copies and records it, and
// its delete is refused, as the run holds both open. A run killed at any call on the way is
// finished without deleting either, and the master file keeps every record.
TEST(StoppedRunOwnFiles, AListedListingOrMasterFileIsNeverDeletedByTheFinish) {
  for (const std::string listed : {"FILES.BBS", "MASTER.DIR"}) {
    SCOPED_TRACE(listed);
    std::uint64_t stops = 0;
    for (std::uint64_t killAt = 1; stops == 0 || killAt <= stops; ++killAt) {
      testing::ImportTree tree;
      const fs::path master = tree.in / "MASTER.DIR";
      WriteFileBytes(tree.in / "a.zip", "a.zip bytes");
      WriteFileBytes(master, "EARLIER.ZIP      12  01-01-27  BEFORE\r\n");
      std::string name = listed;
      name.resize(12, ' ');
      WriteFileBytes(tree.Listing(), "A.ZIP        One\r\n" + name + " Itself\r\n");
      const fs::path journal = tree.root.path() / "kovalix.journal";
      std::vector<std::string> arguments{"--journal", journal.string()};
      for (const std::string& argument : tree.Arguments(master.string())) arguments.push_back(argument);
      std::uint64_t stop = 0;
      // The first time through counts the stops of a run never killed.
      (void)testing::RunKilledAtCall(arguments, [&](long) { return ++stop == killAt && stops != 0; });
      if (stops == 0) stops = stop;
      (void)testing::RunKovalix(arguments);
      const std::string where = "killed at stop " + std::to_string(killAt) + " of " + std::to_string(stops);
      ASSERT_TRUE(fs::exists(tree.Listing())) << where;
      ASSERT_TRUE(fs::exists(master)) << where;
      EXPECT_TRUE(ReadFileBytes(master).starts_with("EARLIER.ZIP ")) << where;
      EXPECT_EQ(Count(ReadFileBytes(master), "A.ZIP "), 1u) << where;
    }
  }
}

// Where the directories cannot be locked (a file system that refuses locks on them, here strace
// making every flock fail), a run or an undo beside a journaled run or undo still under way does
// not take it for stopped: the journal tells it that the other's process runs it still. A run goes
// on with its own work; an undo takes nothing back.
TEST(StoppedRunUnderWay, IsNotFinishedOrTakenBackBesideItWhereTheDirectoriesCannotBeLocked) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) GTEST_SKIP() << "strace is not installed";
  for (const bool firstUndoes : {false, true}) {
    for (const bool secondUndoes : {false, true}) {
      SCOPED_TRACE(std::string(firstUndoes ? "an undo" : "a run") + " under way, " + (secondUndoes ? "an undo" : "a run") +
                   " beside it");
      testing::ImportTree tree;
      for (const char* name : {"a.zip", "b.zip"}) WriteFileBytes(tree.in / name, std::string(name) + " bytes");
      WriteFileBytes(tree.Listing(), "A.ZIP        One\r\nB.ZIP        Two\r\n");
      const fs::path journal = tree.root.path() / "kovalix.journal";
      std::vector<std::string> arguments{"--journal", journal.string()};
      for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
      const std::vector<std::string> undo{"--undo", journal.string()};
      std::optional<testing::PausedRun> first;
      if (firstUndoes) {
        ASSERT_EQ(testing::RunKovalix(arguments).exitCode, 0);
        const std::string run = ReadJournalLines(ReadFileBytes(journal)).front().run;
        first.emplace(undo, "Undoing The Run Of " + run.substr(run.find('@') + 1) + "\r\n");
      } else {
        first.emplace(arguments, testing::kBanner + "Moving: A.ZIP       , Errased.\r\n");
      }
      ASSERT_TRUE(first->Paused());

      const fs::path console = tree.root.path() / "console";
      std::string command = "ASAN_OPTIONS=detect_leaks=0 strace -f -qq -o /dev/null -e trace=flock -e inject=flock:error=ENOLCK";
      for (const std::string& word : testing::KovalixCommand(secondUndoes ? undo : arguments)) command += " '" + word + "'";
      ASSERT_EQ(std::system((command + " >" + console.string() + " 2>&1").c_str()), 0) << ReadFileBytes(console);
      const std::string beside = ReadFileBytes(console);
      EXPECT_EQ(beside.find("Finishing The Run"), std::string::npos) << beside;
      EXPECT_EQ(beside.find("Undoing The Run"), std::string::npos) << beside;
      if (secondUndoes) {
        EXPECT_NE(beside.find("Held By Another Run, Nothing Undone!"), std::string::npos) << beside;
      }
      EXPECT_EQ(first->Finish().exitCode, 0);
    }
  }
}

}  // namespace
}  // namespace kovalix
