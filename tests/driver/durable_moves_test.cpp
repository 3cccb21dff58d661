// --sync through the real binary, watched by strace: what reaches the disk before a source is deleted.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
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
                                   const std::string& calls = "fdatasync,unlink,unlinkat", const std::string& flags = "") {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return {};
  const fs::path trace = tree.root.path() / "trace";
  std::vector<std::string> arguments = options;
  for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
  std::string command = "strace -f -qq -y " + flags + " -e trace=" + calls + " -o " + trace.string();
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
// appended, the listing's replacement put in place) comes after the journal's line that announces
// it is on the disk; a source's delete, which its copy's line announced, after the journal has the
// record's place.
TEST(DurableMoves, WithSyncTheJournalAnnouncingAStepIsOnTheDiskBeforeItIsTaken) {
  testing::ImportTree tree;
  WriteFileBytes(tree.in / "a.zip", "first");
  WriteFileBytes(tree.in / "b.zip", "second");
  WriteFileBytes(tree.out / "B.ZIP", "the file it replaces");
  WriteFileBytes(tree.Listing(), "A.ZIP        ONE\r\nB.ZIP        TWO\r\nGONE.ZIP     THREE\r\n");
  const fs::path journal = tree.root.path() / "kovalix.journal";
  const std::vector<std::string> lines =
      TracedRun(tree, {"--sync", "--journal", journal.string()},
                "write,fdatasync,linkat,rename,renameat,renameat2,unlink,unlinkat", "-s 65536");
  if (lines.empty()) GTEST_SKIP() << "strace cannot trace the program here";

  const std::string ofJournal = "<" + journal.string() + ">";
  // The journal's lines in the order written, each with whether it is on the disk yet and whether
  // a step has been matched to it.
  struct Line {
    std::string event;
    bool onDisk = false;
    bool used = false;
  };
  std::vector<Line> taken;
  // Each step, with a + where its line was there as it must be: C a copy taking its name, R a
  // record (and D where the copy's "copied" line is on the disk by then), L the listing put in
  // place, X a source's delete.
  std::string steps;
  const auto step = [&](char what, std::string_view event, bool onDisk) {
    steps += what;
    const auto line = std::ranges::find_if(
        taken, [&](const Line& l) { return !l.used && l.event == event && (l.onDisk || !onDisk); });
    if (line == taken.end()) return;
    line->used = true;
    steps += '+';
  };
  for (const std::string& line : lines) {
    if (line.find(" = -1 ") != std::string::npos) continue;
    if (line.find(" write(") != std::string::npos && line.find(ofJournal) != std::string::npos) {
      // The bytes as strace shows them: lines ended by \n, fields parted by \t, the event third.
      const std::string bytes = line.substr(line.find('"') + 1, line.rfind('"') - line.find('"') - 1);
      for (std::size_t start = 0; start < bytes.size();) {
        const std::size_t end = std::min(bytes.find("\\n", start), bytes.size());
        const std::size_t first = bytes.find("\\t", start);
        const std::size_t second = bytes.find("\\t", first + 2);
        const std::size_t third = std::min(bytes.find("\\t", second + 2), end);
        if (second < end) taken.push_back(Line{bytes.substr(second + 2, third - second - 2)});
        start = end + 2;
      }
    } else if (line.find(" write(") != std::string::npos && line.find("MASTER.DIR>") != std::string::npos) {
      step('R', "record", true);
      const auto copied = std::ranges::find(taken.rbegin(), taken.rend(), "copied", &Line::event);
      if (copied != taken.rend() && copied->onDisk) steps += 'D';
    } else if (line.find("fdatasync(") != std::string::npos && line.find(ofJournal) != std::string::npos) {
      for (Line& written : taken) written.onDisk = true;
    } else if ((line.find("linkat(") != std::string::npos || line.find("rename") != std::string::npos) &&
               line.find(".ZIP\"") != std::string::npos) {
      step('C', "copy", true);
    } else if (line.find("rename") != std::string::npos && line.find("files.bbs\"") != std::string::npos) {
      step('L', "rewrite", true);
    } else if (line.find("unlink") != std::string::npos && line.find(tree.in.string() + ">") != std::string::npos &&
               line.find(".zip\"") != std::string::npos) {
      step('X', "recorded", false);
    }
  }
  // A.ZIP: copy, record, delete; B.ZIP: copy over OUTPUTDIR's, whose "copied" line alone tells the
  // copy from the file it replaced, record (its source stays); the rewrite.
  EXPECT_EQ(steps, "C+R+X+C+R+DL+");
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
