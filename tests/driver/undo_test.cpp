// --undo FILE through the real binary: a run and its undo leave the tree as it was, records other
// programs appended meanwhile stay, an entry changed since is left whole and counted, each undo
// takes back the run before the last, a stopped undo is finished by the next wherever it was
// killed, and the dry run and the usage errors change nothing.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "driver/journal_reading.h"
#include "tests/support/fuse_mount.h"
#include "tests/support/held_run.h"
#include "tests/support/import_tree.h"
#include "tests/support/kill_trials.h"
#include "tests/support/paused_run.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"
#include "tests/support/test_users.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// What an undo gives back of every file below the root: bytes, mode, owner, user attributes and
// both times; of the directories, FILES.BBS and the master file, whose times are the undo's own,
// all but the times. Inode numbers and change times are left out.
std::map<std::string, std::string> Facts(const fs::path& root, const std::vector<fs::path>& ownTimes) {
  std::map<std::string, std::string> facts;
  for (const auto& item : fs::recursive_directory_iterator(root)) {
    struct stat status{};
    ::lstat(item.path().c_str(), &status);
    std::string line = std::to_string(status.st_mode) + " " + std::to_string(status.st_uid) + ":" +
                       std::to_string(status.st_gid);
    const bool timesKept = !S_ISDIR(status.st_mode) &&
                           std::ranges::find(ownTimes, item.path()) == ownTimes.end();
    if (timesKept) {
      line += " a" + std::to_string(status.st_atim.tv_sec) + "." + std::to_string(status.st_atim.tv_nsec) + " m" +
              std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
    }
    if (S_ISREG(status.st_mode)) {
      // Read without touching its access time, which is one of the facts.
      std::string bytes(static_cast<std::size_t>(status.st_size), '\0');
      const int fd = ::open(item.path().c_str(), O_RDONLY | O_NOATIME);
      if (fd >= 0) {
        (void)::read(fd, bytes.data(), bytes.size());
        ::close(fd);
      }
      line += " [" + bytes + "]";
      char names[1024];
      const ssize_t size = ::llistxattr(item.path().c_str(), names, sizeof names);
      for (ssize_t at = 0; at < size; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
        char value[256];
        const ssize_t got = ::lgetxattr(item.path().c_str(), names + at, value, sizeof value);
        line += std::string(" ") + (names + at) + "=" + std::string(value, got > 0 ? static_cast<std::size_t>(got) : 0);
      }
    }
    facts[fs::relative(item.path(), root).string()] = line;
  }
  return facts;
}

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

class Undo : public ::testing::Test {
 protected:
  // A listing with a header, a file to move (the uploader's, with a user attribute and times to
  // the nanosecond), one OUTPUTDIR already holds, one in neither directory; a master file that
  // ends with a Ctrl-Z.
  void SetUp() override {
    WriteFileBytes(tree_.Listing(), kListing);
    WriteFileBytes(tree_.in / "a.zip", "the bytes of a");
    WriteFileBytes(tree_.in / "b.zip", "b, new");
    WriteFileBytes(tree_.out / "b.zip", "b, as OUTPUTDIR held it");
    WriteFileBytes(tree_.master, kMasterBefore);
    const std::string a = (tree_.in / "a.zip").string();
    ASSERT_EQ(::setxattr(a.c_str(), "user.origin", "mailer", 6, 0), 0);
    ::chmod(a.c_str(), 0640);
    if (const auto uploader = testing::UploaderUser()) {
      ASSERT_EQ(::chown(a.c_str(), uploader->uid, uploader->gid), 0);
    }
    const timespec times[2] = {{1600000000, 123456789}, {1600000100, 987654321}};
    ::utimensat(AT_FDCWD, a.c_str(), times, 0);
    const std::string b = (tree_.out / "b.zip").string();
    const timespec old[2] = {{1500000000, 5}, {1500000000, 7}};
    ::utimensat(AT_FDCWD, b.c_str(), old, 0);
  }

  std::vector<std::string> Arguments(std::vector<std::string> options) const {
    for (const std::string& argument : tree_.Arguments(tree_.master.string())) options.push_back(argument);
    return options;
  }
  std::map<std::string, std::string> TreeFacts() const { return Facts(tree_.root.path(), {tree_.Listing(), tree_.master}); }
  testing::ProgramRun Run() const { return testing::RunKovalix(Arguments({"--journal", journal_.string()})); }
  testing::ProgramRun UndoRun(std::vector<std::string> options = {}) const {
    options.insert(options.end(), {"--exit-status", "--undo", journal_.string()});
    return testing::RunKovalix(options);
  }

  // The tree made again from nothing (on whatever is mounted in it now), with no journal; gives
  // its facts.
  std::map<std::string, std::string> Fresh() {
    for (const fs::path& directory : {tree_.in, tree_.out}) {
      fs::create_directories(directory);
      for (const auto& item : fs::directory_iterator(directory)) fs::remove_all(item.path());
    }
    fs::remove(journal_);
    fs::remove_all(journal_.string() + ".kept");
    SetUp();
    return TreeFacts();
  }

  // Runs the undo and kills it at its first cut of a file: the master file's, once the records
  // after the ones taken out have been written over them.
  void KillUndoAsItCutsTheMasterFile() const {
    const auto killed = testing::RunKilledAtCall({"--undo", journal_.string()}, [](long call) { return call == SYS_ftruncate; });
    ASSERT_EQ(killed.exitCode, -1) << killed.standardOutput;
  }

  const std::string kListing = "-- uploads\r\nA.ZIP        One\r\nB.ZIP        Two\r\nGONE.ZIP     Neither\r\n";
  const std::string kMasterBefore = std::string("EARLIER.ZIP      12  01-01-27  BEFORE\r\n") + '\x1A';
  testing::ImportTree tree_;
  // Beside the tree, not in it, so that the tree's facts leave it out.
  testing::TempDir journalDir_;
  const fs::path journal_ = journalDir_.path() / "kovalix.journal";
};

TEST_F(Undo, ARunAndItsUndoLeaveTheTreeAsItWas) {
  const auto before = TreeFacts();
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_FALSE(fs::exists(tree_.in / "a.zip"));
  const auto undo = UndoRun();
  EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
  EXPECT_EQ(TreeFacts(), before);
  EXPECT_EQ(ReadFileBytes(tree_.master), kMasterBefore);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), kListing);
  EXPECT_TRUE(fs::is_empty(journal_.string() + ".kept")) << "the file kept for the undo goes with it";
}

// A journal on another file system keeps the replaced file as a copy of its own, which the undo
// copies back.
TEST_F(Undo, AReplacedFileKeptOnAnotherFileSystemComesBack) {
  const testing::SmallDisk tmpfs(journalDir_.path(), "16m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted (" << tmpfs.Refusal() << "); it needs root";
  const auto before = TreeFacts();
  ASSERT_EQ(Run().exitCode, 0);
  EXPECT_EQ(UndoRun().exitCode, 0);
  EXPECT_EQ(TreeFacts(), before);
}

// An undo killed once it has given the first file back is finished by the next undo: the tree ends
// as one undo never stopped leaves it.
TEST_F(Undo, AStoppedUndoIsFinishedByTheNext) {
  const auto before = TreeFacts();
  ASSERT_EQ(Run().exitCode, 0);
  {
    const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
    const std::string since = events.front().run.substr(events.front().run.find('@') + 1);
    testing::PausedRun undo({"--undo", journal_.string()}, "Undoing The Run Of " + since + "\r\n");
    ASSERT_TRUE(undo.Paused());
    ASSERT_TRUE(fs::exists(tree_.in / "a.zip")) << "the kill comes after the first file went back";
    // The undo is killed as it goes out of scope.
  }
  const auto finish = UndoRun();
  EXPECT_EQ(finish.exitCode, 0) << finish.standardOutput;
  EXPECT_EQ(TreeFacts(), before);
  EXPECT_EQ(ReadFileBytes(tree_.master), kMasterBefore);
  EXPECT_EQ(UndoRun().standardOutput, "Nothing Left To Undo.\r\n");
}

// The same undo finished by the next journaled run instead, before it loads FILES.BBS: the run then
// moves the files again, as after an undo never stopped.
TEST_F(Undo, AStoppedUndoIsFinishedByTheNextRun) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
  const std::string since = events.front().run.substr(events.front().run.find('@') + 1);
  {
    testing::PausedRun undo({"--undo", journal_.string()}, "Undoing The Run Of " + since + "\r\n");
    ASSERT_TRUE(undo.Paused());
  }
  const auto run = testing::RunKovalix(Arguments({"--exit-status", "--journal", journal_.string()}));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.standardOutput.find("Undoing The Run Of " + since + "\r\n"), std::string::npos) << run.standardOutput;
  const std::string master = ReadFileBytes(tree_.master);
  EXPECT_TRUE(master.starts_with(kMasterBefore.substr(0, kMasterBefore.size() - 1))) << master;
  EXPECT_EQ(Count(master, "A.ZIP "), 1u);
  EXPECT_EQ(Count(master, "B.ZIP "), 1u);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "GONE.ZIP     NEITHER\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.out / "A.ZIP"), "the bytes of a");
  EXPECT_EQ(ReadFileBytes(tree_.out / "b.zip"), "b, new");
  EXPECT_EQ(tree_.InputNames(), (std::vector<std::string>{"b.zip", "files.bbs"}));
}

// An undo killed as it takes the records out of the master file, its new bytes written but the
// file not yet cut, leaves a master file that is neither the old one nor the new: the next undo
// finishes the change from the journal, with a record appended meanwhile moved down with the rest;
// where the bytes were changed otherwise meanwhile, it leaves the file as it is and says so.
TEST_F(Undo, AStoppedChangeOfTheMasterFileIsFinishedFromTheJournal) {
  const auto before = TreeFacts();
  ASSERT_EQ(Run().exitCode, 0);
  const std::string other = "OTHER.ZIP         3  01-04-27  ANOTHER AREA'S                              005\r\n";
  WriteFileBytes(tree_.master, ReadFileBytes(tree_.master) + other);
  const std::string imported = ReadFileBytes(tree_.master);
  KillUndoAsItCutsTheMasterFile();
  ASSERT_NE(ReadFileBytes(tree_.master), imported);
  WriteFileBytes(tree_.master, ReadFileBytes(tree_.master) + other);
  const auto finish = UndoRun();
  EXPECT_EQ(finish.exitCode, 0) << finish.standardOutput;
  EXPECT_NE(finish.standardOutput.find("\r\n2 Records Taken Out Of The Master File.\r\n"), std::string::npos)
      << finish.standardOutput;
  EXPECT_EQ(ReadFileBytes(tree_.master), kMasterBefore.substr(0, kMasterBefore.size() - 1) + other + other);
  auto facts = TreeFacts();
  facts.erase(fs::relative(tree_.master, tree_.root.path()).string());
  auto expected = before;
  expected.erase(fs::relative(tree_.master, tree_.root.path()).string());
  EXPECT_EQ(facts, expected);
}

TEST_F(Undo, AStoppedChangeOfAMasterFileEditedSinceIsLeft) {
  ASSERT_EQ(Run().exitCode, 0);
  KillUndoAsItCutsTheMasterFile();
  const std::string edited = "EDITED BY HAND\r\n";
  WriteFileBytes(tree_.master, edited);
  const auto finish = UndoRun();
  EXPECT_EQ(finish.exitCode, 1);
  EXPECT_NE(finish.standardOutput.find("\aLeft: the master file, Records Not Taken Out (changed since), Not Undone!\r\n"),
            std::string::npos)
      << finish.standardOutput;
  EXPECT_EQ(ReadFileBytes(tree_.master), edited);
}

// An entry the stopped undo left (its copy edited by hand) stays left when the next undo finishes
// the stopped one: its record stays in the master file and its line out of the listing, while the
// entry taken back before the kill is taken back whole.
TEST_F(Undo, AnEntryTheStoppedUndoLeftStaysLeftWhenTheNextFinishesIt) {
  ASSERT_EQ(Run().exitCode, 0);
  fs::remove(tree_.out / "A.ZIP");
  WriteFileBytes(tree_.out / "A.ZIP", "edited by hand");
  KillUndoAsItCutsTheMasterFile();
  const auto finish = UndoRun();
  EXPECT_EQ(finish.exitCode, 1);
  EXPECT_NE(finish.standardOutput.find("\aLeft: A.ZIP       , Left By The Stopped Undo, Not Undone!\r\n"),
            std::string::npos)
      << finish.standardOutput;
  const std::string master = ReadFileBytes(tree_.master);
  EXPECT_EQ(Count(master, "A.ZIP "), 1u) << master;
  EXPECT_EQ(Count(master, "B.ZIP "), 0u) << master;
  EXPECT_EQ(ReadFileBytes(tree_.out / "b.zip"), "b, as OUTPUTDIR held it");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "-- uploads\r\nB.ZIP        Two\r\nGONE.ZIP     Neither\r\n");
}

// With OUTPUTDIR on a file system of its own, each file goes back as a copy: an undo killed at
// every one of its calls in turn is finished by the next undo, which leaves the tree as it was.
TEST_F(Undo, AnUndoAcrossFileSystemsKilledAtAnyCallIsFinishedByTheNext) {
  const testing::SmallDisk tmpfs(tree_.out, "16m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted (" << tmpfs.Refusal() << "); it needs root";
  const auto before = Fresh();
  ASSERT_EQ(Run().exitCode, 0);
  std::uint64_t stops = 0;
  (void)testing::RunKilledAtCall({"--undo", journal_.string()}, [&](long) { return ++stops == 0; });
  ASSERT_EQ(TreeFacts(), before) << "an undo never stopped";
  for (std::uint64_t killAt = 1; killAt <= stops; ++killAt) {
    const auto tree = Fresh();
    ASSERT_EQ(Run().exitCode, 0);
    std::uint64_t stop = 0;
    (void)testing::RunKilledAtCall({"--undo", journal_.string()}, [&](long) { return ++stop == killAt; });
    const auto finish = UndoRun();
    EXPECT_EQ(finish.exitCode, 0) << "killed at stop " << killAt << " of " << stops << ":\n" << finish.standardOutput;
    EXPECT_EQ(TreeFacts(), tree) << "killed at stop " << killAt << " of " << stops;
  }
}

// A FUSE file system (bindfs) takes no rename that refuses to replace: the whole tree on one
// mount, where a file goes back by a link, or INPUTDIR alone, where it goes back as a copy. Each
// file comes back, the file a copy replaced among them, the journal lying on the disk below.
TEST_F(Undo, OnAFuseMountEveryFileComesBack) {
  for (const fs::path& mounted : {tree_.root.path(), tree_.in}) {
    SCOPED_TRACE(mounted.string());
    const testing::TempDir disk;
    fs::create_directories(mounted);
    for (const auto& item : fs::directory_iterator(mounted)) fs::remove_all(item.path());
    const testing::FuseMount mount(disk.path(), mounted);
    if (!mount.Mounted()) GTEST_SKIP() << "no FUSE mount here: " << mount.Refusal();
    const auto before = Fresh();
    ASSERT_EQ(Run().exitCode, 0);
    ASSERT_NE(ReadFileBytes(tree_.out / "b.zip"), "b, as OUTPUTDIR held it");
    const auto undo = UndoRun();
    EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
    EXPECT_EQ(TreeFacts(), before);
    EXPECT_TRUE(fs::is_empty(journal_.string() + ".kept"));
  }
}

// The undo of the file a copy replaced gives it back whole or leaves the copy: the replaced file
// is made whole beside the copy before it takes its place. Killed at every call of it in turn on a
// FUSE OUTPUTDIR, the undo is finished by the next, which leaves the tree as it was.
TEST_F(Undo, AReplacedFileGivenBackOnFuseKilledAtAnyCallIsFinishedByTheNext) {
  const testing::TempDir disk;
  for (const auto& item : fs::directory_iterator(tree_.out)) fs::remove_all(item.path());
  const testing::FuseMount mount(disk.path(), tree_.out);
  if (!mount.Mounted()) GTEST_SKIP() << "no FUSE mount here: " << mount.Refusal();
  // b.zip alone, so that every call is one of its undo's.
  const auto onlyB = [&] {
    Fresh();
    fs::remove(tree_.in / "a.zip");
    return TreeFacts();
  };
  const auto before = onlyB();
  ASSERT_EQ(Run().exitCode, 0);
  std::uint64_t stops = 0;
  (void)testing::RunKilledAtCall({"--undo", journal_.string()}, [&](long) { return ++stops == 0; });
  ASSERT_EQ(TreeFacts(), before) << "an undo never stopped";
  for (std::uint64_t killAt = 1; killAt <= stops; ++killAt) {
    const auto tree = onlyB();
    ASSERT_EQ(Run().exitCode, 0);
    std::uint64_t stop = 0;
    (void)testing::RunKilledAtCall({"--undo", journal_.string()}, [&](long) { return ++stop == killAt; });
    ASSERT_TRUE(fs::exists(tree_.out / "b.zip")) << "killed at stop " << killAt << ": OUTPUTDIR lost the file";
    const auto finish = UndoRun();
    EXPECT_EQ(finish.exitCode, 0) << "killed at stop " << killAt << " of " << stops << ":\n" << finish.standardOutput;
    EXPECT_EQ(TreeFacts(), tree) << "killed at stop " << killAt << " of " << stops;
  }
}

// A mailer appends its line to FILES.BBS while the undo puts the listing back: once the undo has
// read it (its put-back-listing line journaled), or opened for writing just before the restored
// listing takes its place (the undo held at that rename), the line written into the old listing
// once the undo lets go of it. Either way the line is carried into the listing put back.
TEST_F(Undo, ALineAppendedWhileTheListingIsPutBackIsCarriedOver) {
  const std::string line = "NEW.ZIP      Arrived during the undo\r\n";
  for (const bool beforeTheRename : {false, true}) {
    SCOPED_TRACE(beforeTheRename ? "opened just before the rename" : "appended after the undo read it");
    Fresh();
    ASSERT_EQ(Run().exitCode, 0);
    const std::string listing = tree_.Listing().string();
    std::thread late;
    std::atomic<pid_t> lateThread = 0;
    std::atomic<bool> lateDone = false;
    bool appended = false;
    const auto append = [&] {
      const int fd = ::open(listing.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
      if (fd >= 0) {
        (void)!::write(fd, line.data(), line.size());
        ::close(fd);
      }
    };
    const auto undo = testing::RunHeldAtCalls({"--exit-status", "--undo", journal_.string()}, [&](long call) {
      if (appended) return;
      if (!beforeTheRename) {
        if (ReadFileBytes(journal_).find("\tput-back-listing\t") == std::string::npos) return;
        append();
      } else {
        if (call != SYS_renameat) return;
        // Its open waits until the undo lets go of the old listing: held here, it cannot.
        late = std::thread([&] {
          lateThread = static_cast<pid_t>(::gettid());
          append();
          lateDone = true;
        });
        while (!lateDone && (lateThread == 0 || !testing::SleepsInOpen(lateThread))) std::this_thread::yield();
      }
      appended = true;
    });
    if (late.joinable()) late.join();
    ASSERT_TRUE(appended) << "the undo was not held there";
    EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
    EXPECT_EQ(ReadFileBytes(tree_.Listing()), kListing + line);
  }
}

// A FILES.BBS that another program took away since the run is made again, with the lines the run
// dropped, so that the files given back to INPUTDIR are listed.
TEST_F(Undo, AListingTakenAwaySinceIsMadeAgain) {
  ASSERT_EQ(Run().exitCode, 0);
  fs::remove(tree_.Listing());
  const auto undo = UndoRun();
  EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
  EXPECT_NE(undo.standardOutput.find("\r\nFILES.BBS Put Back As It Was.\r\n"), std::string::npos) << undo.standardOutput;
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "-- uploads\r\nA.ZIP        One\r\nB.ZIP        Two\r\n");
}

// A run killed once its rewrite has put the new listing in place, before its journal notes that:
// its undo puts FILES.BBS back all the same, and the tree is as it was.
TEST_F(Undo, ARunKilledRightAfterItsRewriteIsTakenBackWhole) {
  const auto before = TreeFacts();
  const auto killed = testing::RunKilledAtCall(Arguments({"--journal", journal_.string()}),
                                               [&](long) { return ReadFileBytes(tree_.Listing()) != kListing; });
  ASSERT_EQ(killed.exitCode, -1);
  const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
  ASSERT_TRUE(std::ranges::none_of(events, [](const JournalEvent& e) { return e.event == "rewritten"; }));
  const auto undo = UndoRun();
  EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
  EXPECT_EQ(TreeFacts(), before);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), kListing);
}

TEST_F(Undo, RecordsOtherProgramsAppendedMeanwhileStay) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string other = "OTHER.ZIP         3  01-04-27  ANOTHER AREA'S                              005\r\n";
  WriteFileBytes(tree_.master, ReadFileBytes(tree_.master) + other);
  EXPECT_EQ(UndoRun().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree_.master), kMasterBefore.substr(0, kMasterBefore.size() - 1) + other);
}

TEST_F(Undo, AnEntryWhoseCopyChangedIsLeftWholeAndCounted) {
  ASSERT_EQ(Run().exitCode, 0);
  fs::remove(tree_.out / "A.ZIP");
  WriteFileBytes(tree_.out / "A.ZIP", "edited by hand");
  const auto undo = UndoRun();
  EXPECT_EQ(undo.exitCode, 1);
  EXPECT_NE(undo.standardOutput.find("\aLeft: A.ZIP       , Copy Changed Or Gone Since, Not Undone!\r\n"),
            std::string::npos)
      << undo.standardOutput;
  EXPECT_EQ(Count(ReadFileBytes(tree_.master), "A.ZIP "), 1u) << "its record stays";
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "-- uploads\r\nB.ZIP        Two\r\nGONE.ZIP     Neither\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.out / "b.zip"), "b, as OUTPUTDIR held it") << "the rest is taken back";
}

TEST_F(Undo, EachUndoTakesBackTheRunBeforeUntilNoneIsLeft) {
  ASSERT_EQ(Run().exitCode, 0);
  WriteFileBytes(tree_.in / "gone.zip", "came later");
  const std::string afterFirst = ReadFileBytes(tree_.Listing());
  ASSERT_EQ(Run().exitCode, 0);
  ASSERT_FALSE(fs::exists(tree_.in / "gone.zip"));
  EXPECT_EQ(UndoRun().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree_.in / "gone.zip"), "came later");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), afterFirst);
  EXPECT_EQ(UndoRun().exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), kListing);
  const auto none = UndoRun();
  EXPECT_EQ(none.exitCode, 0);
  EXPECT_EQ(none.standardOutput, "Nothing Left To Undo.\r\n");
}

TEST_F(Undo, ADryRunShowsThePlanAndUsageErrorsChangeNothing) {
  ASSERT_EQ(Run().exitCode, 0);
  const std::string tree = testing::TreeSnapshot(tree_.root.path());
  const std::string journal = ReadFileBytes(journal_);
  const auto plan = UndoRun({"--dry-run"});
  EXPECT_EQ(plan.exitCode, 0);
  EXPECT_NE(plan.standardOutput.find("Moved Back: A.ZIP       .\n"), std::string::npos) << plan.standardOutput;
  const struct {
    std::vector<std::string> arguments;
    int status;
  } refused[] = {
      {{"--undo", journal_.string(), "in", "out", "m", "46", "004"}, 2},
      {{"--undo", (journalDir_.path() / "missing").string()}, 2},
      {{"--keep-lines", "--undo", journal_.string()}, 2},
  };
  for (const auto& c : refused) {
    const auto run = testing::RunKovalix(c.arguments);
    EXPECT_EQ(run.exitCode, c.status) << run.standardError;
    EXPECT_TRUE(run.standardError.starts_with("kovalix: ")) << run.standardError;
  }
  EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), tree);
  EXPECT_EQ(ReadFileBytes(journal_), journal);
}

// The dry run of an undo is the undo's own calls over the planning actions: on the host it gives
// back, removes, renames and re-stamps nothing (a file across file systems, a replaced file kept
// on another, a FUSE OUTPUTDIR, where the host's rename refuses to keep a name), and it says
// line for line what the undo then does.
TEST_F(Undo, ADryRunChangesNothingAndSaysWhatTheUndoDoes) {
  enum class Where { OneFileSystem, JournalOnAnother, OnFuse };
  for (const Where where : {Where::OneFileSystem, Where::JournalOnAnother, Where::OnFuse}) {
    SCOPED_TRACE(static_cast<int>(where));
    std::optional<testing::SmallDisk> tmpfs;
    std::optional<testing::TempDir> disk;
    std::optional<testing::FuseMount> fuse;
    if (where == Where::JournalOnAnother) {
      tmpfs.emplace(journalDir_.path(), "16m");
      if (!tmpfs->Mounted()) GTEST_SKIP() << "no tmpfs could be mounted (" << tmpfs->Refusal() << "); it needs root";
    } else if (where == Where::OnFuse) {
      disk.emplace();
      fs::create_directories(tree_.out);
      for (const auto& item : fs::directory_iterator(tree_.out)) fs::remove_all(item.path());
      fuse.emplace(disk->path(), tree_.out);
      if (!fuse->Mounted()) GTEST_SKIP() << "no FUSE mount here: " << fuse->Refusal();
      (void)Fresh();
    }
    ASSERT_EQ(Run().exitCode, 0);
    const std::string tree = testing::TreeSnapshot(tree_.root.path());
    const std::string journal = testing::TreeSnapshot(journalDir_.path());
    const auto plan = UndoRun({"--dry-run"});
    EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), tree);
    EXPECT_EQ(testing::TreeSnapshot(journalDir_.path()), journal);
    const auto undo = UndoRun();
    EXPECT_EQ(undo.exitCode, 0) << undo.standardOutput;
    EXPECT_EQ(plan.exitCode, 0);
    std::string said;
    for (const char c : undo.standardOutput) {
      if (c != '\r') said += c;
    }
    EXPECT_EQ(plan.standardOutput.substr(plan.standardOutput.find("\n\n") + 2), said);
  }
}

// Undos killed at system calls drawn from a fixed seed, each finished by the next undo, or by the
// next journaled run: every tree ends as an undo never stopped (and that run) leaves it.
// build/bench/kill_bench --undo runs many more.
testing::KillTrialFigures UndoKillTrials(bool finishedByARun) {
  testing::KillTrialSettings settings;
  settings.binary = testing::KovalixCommand({}).front();
  settings.workDirectory = fs::temp_directory_path();
  settings.trials = 12;
  settings.listedFiles = 100;
  settings.largeFiles = 1;
  settings.seed = 1991;
  settings.journaled = finishedByARun;
  return testing::RunUndoKillTrials(settings);
}

TEST(UndoKill, AnUndoKilledAtAnyInstantAndFinishedLeavesWhatOneNeverStoppedLeaves) {
  const testing::KillTrialFigures figures = UndoKillTrials(false);
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
  EXPECT_EQ(figures.finishedTrees, figures.trials);
}

TEST(UndoKill, AnUndoKilledAtAnyInstantIsFinishedByTheNextJournaledRun) {
  const testing::KillTrialFigures figures = UndoKillTrials(true);
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
  EXPECT_EQ(figures.finishedTrees, figures.trials);
}

}  // namespace
}  // namespace kovalix
