// --keep-lines through the real binary: the rewrite keeps every line of FILES.BBS byte for byte, but
// each moved entry's line and the continuation lines right after it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::ReadFileBytes;
using testing::WriteFileBytes;

// One listing and what --keep-lines must make of it. The listings are std::string, not C strings,
// because some contain NULs that would cut them short.
struct KeptCase {
  const char* what;
  std::string listing;
  std::vector<const char*> uploads;  // the files in INPUTDIR, each moved by the run
  std::string rewritten;
  // A file in INPUTDIR whose name stands in a line that is no entry: neither this run nor the
  // next, which reads the rewritten listing, may take it for one.
  const char* unlisted = nullptr;
};

// One run with --keep-lines on a fresh tree, and a second one where the case has an unlisted
// file; gives FILES.BBS after the first.
std::string RewriteKeepingLines(const KeptCase& c) {
  // A tree of its own for each call, so no case sees the files or the master file of another.
  testing::ImportTree tree;
  WriteFileBytes(tree.Listing(), c.listing);
  for (const char* upload : c.uploads) WriteFileBytes(tree.in / upload, "data");
  if (c.unlisted != nullptr) WriteFileBytes(tree.in / c.unlisted, "not listed");
  std::vector<std::string> arguments{"--keep-lines"};
  for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
  const auto run = testing::RunKovalix(arguments);
  EXPECT_EQ(run.exitCode, 0);
  // Confirms that the run moved each upload. Otherwise an expected text that lacks the entry's
  // line would be compared with a run that had no reason to drop it.
  for (const char* upload : c.uploads) EXPECT_FALSE(std::filesystem::exists(tree.in / upload)) << upload;
  // Read before the second run, which may rewrite the listing again.
  const std::string rewritten = ReadFileBytes(tree.Listing());
  if (c.unlisted != nullptr) {
    // The second run reads the listing that the first one wrote. If the rewrite had turned text
    // into an entry, this run would move the unlisted file away.
    EXPECT_EQ(testing::RunKovalix(arguments).exitCode, 0);
    EXPECT_TRUE(std::filesystem::exists(tree.in / c.unlisted)) << c.unlisted << " taken by the next run";
  }
  return rewritten;
}

TEST(KeepLines, TheRewriteDropsOnlyTheMovedEntriesAndTheirContinuationLines) {
  using namespace std::string_literals;
  // The cases with an unlisted file guard the joins. When M.ZIP's line goes from between "A.ZIP a"
  // with a lone CR and a line that begins with LF, the two bytes would meet as one CR LF, and
  // "C.ZIP c" would become an entry. Writing CR LF after A leaves the LF as text. Likewise, a
  // listing left with no CR would be split at its LFs, so a CR LF is added at its end.
  const KeptCase cases[] = {
      {"a header, blank lines, and continuation lines of moved and of kept entries",
       "==== New uploads ====\r\n"
       "\r\n"
       "a.zip        First upload\r\n"
       "             continued with blanks\r\n"
       "\tcontinued with a tab\r\n"
       "|  continued with a bar\r\n"
       "b.zip        Never sent\r\n"
       " continued, of a kept entry\r\n"
       "\r\n"
       "C.ZIP        Third\r\n"
       "| more of the third\r\n"
       "-- end --\r\n",
       {"a.zip", "c.zip"},
       "==== New uploads ====\r\n"
       "\r\n"
       "b.zip        Never sent\r\n"
       " continued, of a kept entry\r\n"
       "\r\n"
       "-- end --\r\n"},
      {"a blank line ends the continuation",
       "A.ZIP        One\r\n  its own\r\n\r\n  after the blank line\r\n", {"a.zip"},
       "\r\n  after the blank line\r\n"},
      {"an entry right after a moved one is no continuation", "A.ZIP        One\r\nB.ZIP        Two\r\n", {"a.zip"},
       "B.ZIP        Two\r\n"},
      {"a listing with LF line ends only, its last line without one",
       "# uploads\na.zip        One\n  more of one\nb.zip        Two\n  more of two", {"a.zip"},
       "# uploads\nb.zip        Two\n  more of two"},
      {"a lone CR ends a line; an LF on its own in a CR listing is part of it",
       "A.ZIP        One\rB.ZIP        Two\nstill line two\r\nC.ZIP        Three\n  inside C's line\r\n",
       {"a.zip", "c.zip"}, "B.ZIP        Two\nstill line two\r\n"},
      {"a Ctrl-Z tail is kept with every byte behind it",
       "A.ZIP        One\r\nB.ZIP        Two\r\n\x1aold bytes\r\n\x1a", {"a.zip"},
       "B.ZIP        Two\r\n\x1aold bytes\r\n\x1a"},
      {"NULs stay in the lines kept; a line is read without them",
       "A.ZIP        One\r\n\0 continued after a NUL\r\nb\0.zip        Two\0\r\n"s, {"a.zip"},
       "b\0.zip        Two\0\r\n"s},
      {"every entry moved leaves the other lines", "== Header ==\r\nA.ZIP        One\r\n", {"a.zip"},
       "== Header ==\r\n"},
      {"a lone CR that would take the LF beginning the next line kept becomes CR LF",
       "A.ZIP        a\rM.ZIP        m\r\n\nC.ZIP        c\r\n", {"m.zip"},
       "A.ZIP        a\r\n\nC.ZIP        c\r\n", "c.zip"},
      {"a last line kept with no CR left gets CR LF, so that its LF stays text",
       "A.ZIP        a\r\nB.ZIP\nC.ZIP        c", {"a.zip"}, "B.ZIP\nC.ZIP        c\r\n", "c.zip"},
      {"after an LF that ends the last line kept, the CR LF follows a NUL, as a CR there is text",
       "A.ZIP        a\r\nB.ZIP        b\nC.ZIP\n", {"a.zip"}, "B.ZIP        b\nC.ZIP\n\0\r\n"s, "c.zip"},
      {"a lone CR before a line kept that begins with another byte stays as it is",
       "A.ZIP        a\rM.ZIP        m\r\n-- end --\r\n", {"m.zip"}, "A.ZIP        a\r-- end --\r\n"},
  };
  for (const KeptCase& c : cases) {
    // Names the case in a failure, as the listings themselves are hard to tell apart.
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RewriteKeepingLines(c), c.rewritten);
  }
}

// Lines another program appends to FILES.BBS during the run follow the lines kept.
TEST(KeepLines, LinesAppendedDuringTheRunFollowTheLinesKept) {
  testing::ImportTree tree;
  WriteFileBytes(tree.Listing(), "== Header ==\r\nA.ZIP        One\r\n  more of one\r\n");
  WriteFileBytes(tree.in / "a.zip", "data");
  std::vector<std::string> arguments{"--keep-lines"};
  for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
  // Held when A.ZIP's move is shown: the listing has been read by then, but not yet rewritten,
  // which is the span in which an added line could be lost.
  testing::PausedRun run(arguments, testing::kBanner + "Moving: A.ZIP       ");
  ASSERT_TRUE(run.Paused());
  // The stream is a temporary, closed at the end of this statement, so the line is in the file
  // before the run goes on.
  std::ofstream(tree.Listing(), std::ios::binary | std::ios::app) << "new.zip      arrived meanwhile\r\n";
  EXPECT_EQ(run.Finish().exitCode, 0);
  // The header stays, A.ZIP's line and its continuation go, and the new line follows although the
  // run had not read it as an entry.
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "== Header ==\r\nnew.zip      arrived meanwhile\r\n");
}

// The option changes the rewrite and nothing else: the console text is the DOS program's.
TEST(KeepLines, TheConsoleIsThatOfARunWithout) {
  const std::string listing = "== Header ==\r\nA.ZIP        One\r\n  more\r\nMISSING.ZIP  Never sent\r\n";
  std::string consoles[2];
  for (const bool keep : {false, true}) {
    testing::ImportTree tree;
    WriteFileBytes(tree.Listing(), listing);
    WriteFileBytes(tree.in / "a.zip", "data");
    // The master file is given by a relative name, and the working directory below is the tree's
    // root, so each of the two runs makes its own.
    std::vector<std::string> arguments = tree.Arguments("MASTER.DIR");
    if (keep) arguments.insert(arguments.begin(), "--keep-lines");
    testing::RunOptions here;
    here.workingDirectory = tree.root.path();
    // The flag serves as the index: 0 for the run without the option, 1 for the run with it.
    consoles[keep] = testing::RunKovalix(arguments, here).standardOutput;
  }
  // Shows that the run went as far as moving the file; two runs that both stopped early would also
  // have equal consoles.
  EXPECT_NE(consoles[false].find("Moving: A.ZIP       , Errased.\r\n"), std::string::npos);
  EXPECT_EQ(consoles[true], consoles[false]);
}

// The dry run shows the rewrite that keeps lines: each line it keeps or drops, and the listing's
// size after it, which the run then leaves.
TEST(KeepLines, TheDryRunShowsTheLinesKept) {
  testing::ImportTree tree;
  // The lines take 14, 18, 15 and 18 bytes and the Ctrl-Z one, 66 in all. Without A.ZIP's line and
  // its continuation, 33 are left.
  WriteFileBytes(tree.Listing(), "== Header ==\r\nA.ZIP        One\r\n  more of one\r\nB.ZIP        Two\r\n\x1a");
  WriteFileBytes(tree.in / "a.zip", "data");
  std::vector<std::string> arguments{"--keep-lines"};
  for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
  std::vector<std::string> dryRun = arguments;
  dryRun.insert(dryRun.begin(), "--dry-run");
  const std::string plan = testing::RunKovalix(dryRun).standardOutput;
  // The count of 1 line and 15 bytes is the continuation line's alone; the moved entry's own 18
  // bytes are not part of it.
  for (const char* shown : {"    1  no entry, kept by the rewrite: \"== Header ==\"\n",
                            "    3  dropped by the rewrite, as it continues a moved entry: \"  more of one\"\n",
                            "  dropped by the rewrite  1 line, 15 bytes\n",
                            "  FILES.BBS               66 bytes now, 33 bytes after the rewrite\n"}) {
    EXPECT_NE(plan.find(shown), std::string::npos) << shown << "\nin the plan:\n" << plan;
  }
  // The real run follows the dry run on the same tree. It still finds a.zip to move, so the dry
  // run has left it there, and the listing it writes has the 33 bytes the plan gave.
  EXPECT_EQ(testing::RunKovalix(arguments).exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "== Header ==\r\nB.ZIP        Two\r\n\x1a");
}

// The plan says which line ends the rewrite mends, below their lines, and counts the bytes added.
TEST(KeepLines, TheDryRunShowsTheMendedLineEnds) {
  struct MendCase {
    std::string listing;
    const char* upload;
    std::string shown;
  };
  // In the first case the listing goes from 48 bytes to 33: M.ZIP's 16 are dropped and one LF is
  // added after A.ZIP's CR. In the second it goes from 36 to 22: A.ZIP's 16 are dropped and a CR
  // LF is added at the end.
  const MendCase cases[] = {
      {"A.ZIP        a\rM.ZIP        m\r\n\nC.ZIP        c\r\n", "m.zip",
       "    1  A.ZIP         leave: in neither directory; line kept\n"
       "       line end mended to CR LF: the next line kept begins with an LF\n"},
      {"A.ZIP        a\r\nB.ZIP\nC.ZIP        c", "a.zip",
       "       line end mended: CR LF added, as no CR is left to keep its LFs text\n"},
  };
  for (const MendCase& c : cases) {
    SCOPED_TRACE(c.listing);
    testing::ImportTree tree;
    WriteFileBytes(tree.Listing(), c.listing);
    WriteFileBytes(tree.in / c.upload, "data");
    std::vector<std::string> arguments{"--keep-lines"};
    for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
    std::vector<std::string> dryRun = arguments;
    dryRun.insert(dryRun.begin(), "--dry-run");
    const std::string plan = testing::RunKovalix(dryRun).standardOutput;
    EXPECT_NE(plan.find(c.shown), std::string::npos) << plan;
    EXPECT_EQ(testing::RunKovalix(arguments).exitCode, 0);
    // The size comes from the listing the real run leaves, so a plan that forgot to count the
    // added bytes would not match.
    const std::string size = std::to_string(ReadFileBytes(tree.Listing()).size());
    EXPECT_NE(plan.find(" now, " + size + " bytes after the rewrite\n"), std::string::npos) << plan;
  }
}

}  // namespace
}  // namespace kovalix
