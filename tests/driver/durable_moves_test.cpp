// --sync through the real binary, watched by strace: what reaches the disk before a source is deleted.
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The lines strace writes for the data commits and deletes of one run (or the calls named), each
// descriptor shown with its path. Empty when strace cannot be run here.
std::vector<std::string> TracedRun(const testing::ImportTree& tree, const std::vector<std::string>& options,
                                   const std::string& calls = "fdatasync,unlink,unlinkat") {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return {};
  const fs::path trace = tree.root.path() / "trace";
  std::vector<std::string> arguments = options;
  for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
  std::string command = "strace -f -qq -y -e trace=" + calls + " -o " + trace.string();
  for (const std::string& word : testing::KovalixCommand(arguments)) command += " '" + word + "'";
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0 || !fs::exists(trace)) return {};
  std::vector<std::string> lines;
  std::istringstream text(ReadFileBytes(trace));
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

// Each source's delete comes after a commit of the master directory file's data that no other
// delete stands between.
TEST(DurableMoves, WithSyncEveryRecordIsOnTheDiskBeforeItsSourceIsDeleted) {
  testing::ImportTree tree;
  WriteFileBytes(tree.in / "a.zip", "first");
  WriteFileBytes(tree.in / "b.zip", "second");
  WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\nB.ZIP        TWO\r\n");
  const std::vector<std::string> lines = TracedRun(tree, {"--sync"});
  if (lines.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  int deletes = 0;
  bool recordCommitted = false;
  for (const std::string& line : lines) {
    if (line.find("fdatasync(") != std::string::npos && line.find("MASTER.DIR>") != std::string::npos) {
      recordCommitted = true;
    } else if (line.find("unlink") != std::string::npos &&
               (line.find("a.zip") != std::string::npos || line.find("b.zip") != std::string::npos)) {
      EXPECT_TRUE(recordCommitted) << line;
      recordCommitted = false;
      ++deletes;
    }
  }
  EXPECT_EQ(deletes, 2);
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
}

// Each copy's data is on the disk before it takes its name, in place of a file there or not, and
// its directory entry is, with OUTPUTDIR synced, before its source is deleted.
TEST(DurableMoves, WithSyncEveryCopyIsOnTheDiskUnderItsNameBeforeItsSourceIsDeleted) {
  testing::ImportTree tree;
  WriteFileBytes(tree.in / "a.zip", "first");
  WriteFileBytes(tree.in / "b.zip", "second");
  WriteFileBytes(tree.out / "B.ZIP", "the file it replaces");
  WriteFileBytes(tree.in / "c.zip", "third");
  WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\nB.ZIP        TWO\r\nC.ZIP        THREE\r\n");
  const std::vector<std::string> lines = TracedRun(tree, {"--sync"}, "fdatasync,fsync,linkat,rename,renameat,renameat2,unlink,unlinkat");
  if (lines.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  const std::string out = tree.out.string();
  std::string steps;  // D: the copy's data synced, N: it takes its listed name, S: OUTPUTDIR synced, X: a delete
  for (const std::string& line : lines) {
    const bool ofCopy = line.find(out + "/#") != std::string::npos || line.find(out + "/.kovalix-") != std::string::npos;
    if (line.find("fdatasync(") != std::string::npos && ofCopy) steps += 'D';
    const bool renames = line.find("rename(") != std::string::npos || line.find("renameat") != std::string::npos;
    if ((line.find("linkat(") != std::string::npos || renames) &&
        line.find(".ZIP\"") != std::string::npos && line.find(" = 0") != std::string::npos) {
      steps += 'N';
    }
    if (line.find("fsync(") != std::string::npos && line.find("<" + out + ">") != std::string::npos) steps += 'S';
    if (line.find("unlink") != std::string::npos &&
        (line.find("/in/") != std::string::npos || line.find(tree.in.string() + ">") != std::string::npos)) {
      steps += 'X';
    }
  }
  EXPECT_EQ(steps, "DNSXDNSDNSX");
  EXPECT_EQ(ReadFileBytes(tree.out / "B.ZIP"), "second");
}

// With a journal, each step that changes a name or a record (a copy taking its name, a record
// appended, the listing's replacement put in place) comes after a line of the journal written
// since the step before and then synced; a source's delete, which its copy's line announced, after
// the journal has the record's place.
TEST(DurableMoves, WithSyncTheJournalAnnouncingAStepIsOnTheDiskBeforeItIsTaken) {
  testing::ImportTree tree;
  WriteFileBytes(tree.in / "a.zip", "first");
  WriteFileBytes(tree.in / "b.zip", "second");
  WriteFileBytes(tree.out / "B.ZIP", "the file it replaces");
  WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\nB.ZIP        TWO\r\nGONE.ZIP     THREE\r\n");
  const fs::path journal = tree.root.path() / "kovalix.journal";
  const std::vector<std::string> lines = TracedRun(tree, {"--sync", "--journal", journal.string()},
                                                   "write,fdatasync,linkat,rename,renameat,renameat2,unlink,unlinkat");
  if (lines.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  const std::string ofJournal = "<" + journal.string() + ">";
  // A: a step announced by a line on the disk, U: one whose line is written but not synced, -: one
  // with no line since the step before; X: a source's delete after a journal line.
  std::string steps;
  bool written = false;
  bool synced = false;
  const auto step = [&](char announced) {
    steps += written ? (synced ? announced : 'U') : '-';
    written = synced = false;
  };
  for (const std::string& line : lines) {
    if (line.find(" = -1 ") != std::string::npos) continue;
    if (line.starts_with("write(") || line.find(" write(") != std::string::npos) {
      if (line.find(ofJournal) != std::string::npos) {
        written = true;
        synced = false;
      } else if (line.find("MASTER.DIR>") != std::string::npos) {
        step('A');
      }
    } else if (line.find("fdatasync(") != std::string::npos && line.find(ofJournal) != std::string::npos) {
      synced = written;
    } else if ((line.find("linkat(") != std::string::npos || line.find("rename") != std::string::npos) &&
               (line.find(".ZIP\"") != std::string::npos || line.find("files.bbs\"") != std::string::npos)) {
      step('A');
    } else if (line.find("unlink") != std::string::npos && line.find(tree.in.string() + ">") != std::string::npos &&
               line.find(".zip\"") != std::string::npos) {
      steps += written ? 'X' : '-';
      written = synced = false;
    }
  }
  // A.ZIP: copy, record, delete; B.ZIP: copy over OUTPUTDIR's, record (its source stays); the
  // rewrite.
  EXPECT_EQ(steps, "AAXAAA");
  EXPECT_EQ(tree.InputNames(), (std::vector<std::string>{"b.zip", "files.bbs"}));
}

// The option changes when the program waits, nothing that it writes.
TEST(DurableMoves, WithSyncTheConsoleAndTheFilesAreThoseOfARunWithout) {
  std::vector<std::string> consoles;
  std::vector<std::string> masters;
  for (const bool sync : {false, true}) {
    testing::ImportTree tree;
    WriteFileBytes(tree.in / "a.zip", "first");
    WriteFileBytes(tree.out / "b.zip", "old");
    WriteFileBytes(tree.in / "b.zip", "second");
    WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\nB.ZIP        TWO\r\nC.ZIP        ABSENT\r\n");
    std::vector<std::string> arguments = tree.Arguments(tree.master.string());
    if (sync) arguments.insert(arguments.begin(), "--sync");
    const auto run = testing::RunKovalix(arguments);
    consoles.push_back(run.standardOutput);
    masters.push_back(ReadFileBytes(tree.master));
    EXPECT_EQ(ReadFileBytes(tree.Listing()), "C.ZIP        ABSENT\r\n");
    EXPECT_EQ(ReadFileBytes(tree.out / "b.zip"), "second");
  }
  EXPECT_EQ(consoles[1], consoles[0]);
  EXPECT_EQ(masters[1], masters[0]);
}

TEST(DurableMoves, WithoutSyncNothingWaitsForTheDisk) {
  testing::ImportTree tree;
  WriteFileBytes(tree.in / "a.zip", "first");
  WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\n");
  const std::vector<std::string> lines = TracedRun(tree, {}, "fdatasync,fsync,unlink,unlinkat");
  if (lines.empty()) GTEST_SKIP() << "strace cannot trace the program here";
  // The listing's replacement, written in INPUTDIR, is synced as ever; nothing of the copy or the
  // record is.
  for (const std::string& line : lines) {
    if (line.find(tree.in.string() + "/") != std::string::npos) continue;
    EXPECT_EQ(line.find("fdatasync("), std::string::npos) << line;
    EXPECT_EQ(line.find(tree.out.string()), std::string::npos) << line;
  }
  EXPECT_FALSE(fs::exists(tree.in / "a.zip"));
}

}  // namespace
}  // namespace kovalix
