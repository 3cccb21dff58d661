// The listing load and the rewrite of a run that moves nothing, through the real binary: every
// entry stays unplaced, so FILES.BBS comes back as the load read it, normalised.
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"

namespace kovalix {
namespace {

using testing::ImportTree;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A rewritten entry is the line's first 12 bytes, a blank, and whatever follows the 13th byte, in
// upper case and ended by CR LF. A line shorter than that is not padded: "AAA" comes back as "AAA"
// and one blank.
struct ListingCase {
  const char* what;
  std::string listing;
  std::string rewritten;
};

// Runs an import of the listing and checks the whole output and the rewritten listing.
void ExpectRewrite(const ListingCase& c) {
  SCOPED_TRACE(c.what);
  const ImportTree tree;
  WriteFileBytes(tree.Listing(), c.listing);
  const auto run = tree.Run();
  // The banner alone means that no file was moved and no report ended the run.
  EXPECT_EQ(run.standardOutput, testing::kBanner);
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(tree.Listing()), c.rewritten);
  // The listing must be the only file left in INPUTDIR, under its old lower-case name, so the
  // rewrite may leave no helper file behind.
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
}

TEST(ListingLoad, ReadsLinesByTheByteRules) {
  // 100,000 bytes in all. The rewrite keeps 12 as the name and drops the 13th, which leaves the
  // 99,987 expected below.
  const std::string longLine = "L" + std::string(99'999, 'x');
  // The reader takes the file 4,096 bytes at a time: these put a line end across that boundary.
  const std::string upToBoundary = "A" + std::string(4094, 'B');
  // Literals are split after \x1A because a hex escape would swallow a following B or C as further
  // digits, and strings holding NULs are given a length because they would otherwise end at the
  // first one. For the read boundary, upToBoundary is 4,095 bytes long, so the CR or LF behind it
  // is the last byte of the first read and its partner opens the second. Of those 4,095 bytes 12
  // form the name and one is dropped, hence 4,082.
  const ListingCase cases[] = {
      {"CR alone", "AAA\rBBB\r", "AAA \r\nBBB \r\n"},
      {"LF alone is text where a CR stands anywhere", "AAA\nBBB\nCCC\r", "AAA\nBBB\nCCC \r\n"},
      // A listing without any CR is a host text file: LF ends its lines.
      {"LF alone ends lines where no CR stands", "AAA\nBBB\n", "AAA \r\nBBB \r\n"},
      {"LF lines: empty ones dropped, NUL removed, no final line end", std::string("AAA\n\nB\0BB", 10),
       "AAA \r\nBBB \r\n"},
      {"LF lines: a CR behind the Ctrl-Z does not count", "AAA\nBBB\n\x1A\r\n", "AAA \r\nBBB \r\n"},
      {"LF lines: a CR far beyond the first read does", "AAA\n" + std::string(5000, 'B') + "\r\n",
       "AAA\nBBBBBBBB " + std::string(4991, 'B') + "\r\n"},
      {"CR LF", "AAA\r\nBBB\r\n", "AAA \r\nBBB \r\n"},
      {"LF then CR are both text", "AAA\n\rBBB\r\n", "AAA\n\rBBB \r\n"},
      {"CR LF CR gives an empty line", "AAA\r\n\rBBB\r\n", "AAA \r\nBBB \r\n"},
      {"CR then a byte other than LF", "AAA\rBBB", "AAA \r\nBBB \r\n"},
      {"NUL removed", std::string("A\0AA\r\n\0BBB\r\n", 12), "AAA \r\nBBB \r\n"},
      {"Ctrl-Z ends the listing", "AAA\r\nBB\x1A" "CC\r\nDDD\r\n", "AAA \r\nBB \r\n"},
      {"Ctrl-Z after a line end", "AAA\r\n\x1A" "BBB\r\n", "AAA \r\n"},
      {"Ctrl-Z first", "\x1A" "AAA\r\n", ""},
      {"empty listing", "", ""},
      {"no final line end", "AAA\r\nBBB", "AAA \r\nBBB \r\n"},
      {"CR LF across a read", upToBoundary + "\r\nCCC", "ABBBBBBBBBBB " + std::string(4082, 'B') + "\r\nCCC \r\n"},
      {"LF CR across a read", upToBoundary + "\n\rCCC", "ABBBBBBBBBBB " + std::string(4082, 'B') + "\n\rCCC\r\n"},
      {"a line of 100,000 bytes", longLine + "\r\n", "LXXXXXXXXXXX " + std::string(99'987, 'X') + "\r\n"},
  };
  for (const auto& c : cases) ExpectRewrite(c);
}

// The cut goes by position, not by blanks: "A.ZIP Text here" gives the name "A.ZIP Text h", loses
// the "e" in column 13 and keeps "re" as its text. Whatever stands in column 13 goes, be it a
// blank, a tab or a letter.
TEST(ListingLoad, CutsNameFieldByColumnsAndKeepsOnlyLinesBeginningWithDigitOrLetter) {
  const std::string listing =
      "FILENAME.ZIP Some text\r\n"
      "readme.txt   A text file\r\n"
      "A.ZIP Text here\r\n"
      "foo.zip\r\n"
      "ABCDEFGHIJKL\r\n"
      "ABCDEFGHIJKLM\r\n"
      "ABCDEFGHIJKLMN\r\n"
      "FILE.ZIP    \tdesc\r\n"
      "\r\n"
      " LEADING.ZIP blank\r\n"
      "\tTAB.ZIP\r\n"
      "-------- dash\r\n"
      "@AT.ZIP\r\n"
      "[BRACKET\r\n"
      "/SLASH\r\n"
      ":COLON\r\n"
      "\x80HIGH.ZIP\r\n"
      "\xE9t\xE9.ZIP\r\n"
      "0ZERO.ZIP    digit\r\n"
      "9NINE.ZIP    digit\r\n"
      "zed.zip      last letter \xE9t\xE9 ~\r\n"
      "FILENAME.ZIP Same name again\r\n";
  // Bytes above 0x7F do not count as letters: they cannot begin an entry, and inside the text they
  // are not upper-cased. A name listed twice stays as two entries, in the listing's order.
  const std::string rewritten =
      "FILENAME.ZIP SOME TEXT\r\n"
      "README.TXT   A TEXT FILE\r\n"
      "A.ZIP TEXT H RE\r\n"
      "FOO.ZIP \r\n"
      "ABCDEFGHIJKL \r\n"
      "ABCDEFGHIJKL \r\n"
      "ABCDEFGHIJKL N\r\n"
      "FILE.ZIP     DESC\r\n"
      "0ZERO.ZIP    DIGIT\r\n"
      "9NINE.ZIP    DIGIT\r\n"
      "ZED.ZIP      LAST LETTER \xE9T\xE9 ~\r\n"
      "FILENAME.ZIP SAME NAME AGAIN\r\n";
  ExpectRewrite({"columns", listing, rewritten});
}

// The CRs in this listing make its LF plain text, so the first line is LF followed by AAA. It
// begins with neither digit nor letter and is dropped whole, AAA included.
TEST(ListingLoad, ALineStartingWithTextLfIsDropped) {
  ExpectRewrite({"leading LF", "\nAAA\r\nBBB\r\n", "BBB \r\n"});
}

TEST(ListingLoad, MissingListingEndsTheRunBeforeTheMasterFileIsMade) {
  const ImportTree tree;
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(53));
  // A run ended by a report still exits with 0, so only the console text tells it from a good one.
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_FALSE(std::filesystem::exists(tree.master));
}

TEST(ListingLoad, MissingInputDirectoryIsPathNotFound) {
  const ImportTree tree;
  std::vector<std::string> arguments = tree.Arguments(tree.master.string());
  // The first argument is INPUTDIR. A missing directory must give 76, unlike the 53 for a missing
  // listing in a directory that exists.
  arguments[0] = (tree.root.path() / "gone").string();
  const auto run = testing::RunKovalix(arguments);
  EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(76));
  EXPECT_FALSE(std::filesystem::exists(tree.master));
}

TEST(ListingLoad, MasterFileInMissingDirectoryEndsWithTheWritingReport) {
  const ImportTree tree;
  WriteFileBytes(tree.Listing(), "AAA.ZIP     a\r\n");
  const auto run = tree.Run((tree.root.path() / "gone" / "master.dir").string());
  EXPECT_EQ(run.standardOutput, testing::kBanner + testing::WritingReport(76));
  // A rewrite would show: the "a" is the 13th byte of its line and would be dropped. Finding it
  // here means that the listing was not touched.
  EXPECT_EQ(ReadFileBytes(tree.Listing()), "AAA.ZIP     a\r\n");
}

// Device names and characters that file names cannot hold are refused before the platform is
// asked: nothing is created for them.
TEST(ListingLoad, PathsNoFileCanHaveEndTheRunWithTheirNumbers) {
  struct BadPathCase {
    const char* what;
    std::string inputDir;  // empty: the tree's
    std::string readMaster;
    std::string output;
  };
  // The cases can share one tree because none of them may change it; a file created by one would
  // also upset the count in those after it.
  const ImportTree tree;
  const std::string listing = "AAA.ZIP     a\r\n";
  WriteFileBytes(tree.Listing(), listing);
  const BadPathCase cases[] = {
      {"INPUTDIR a device", "KYBD:", tree.master.string(), testing::kBanner + testing::ReadingReport(68)},
      {"INPUTDIR with a bar", tree.in.string() + "|X", tree.master.string(),
       testing::kBanner + testing::ReadingReport(64)},
      {"READMASTER a device", "", "LPT1:", testing::kBanner + testing::WritingReport(68)},
      {"READMASTER with a less-than sign", "", (tree.root.path() / "M<.DIR").string(),
       testing::kBanner + testing::WritingReport(64)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> arguments = tree.Arguments(c.readMaster);
    if (!c.inputDir.empty()) arguments[0] = c.inputDir;
    const auto run = testing::RunKovalix(arguments);
    EXPECT_EQ(run.standardOutput, c.output);
    EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
    // The count takes in the master directory file too, which would stand beside in/ and out/.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tree.root.path()), {}), 2) << "only in/ and out/";
  }
}

// Comparing paths as text is not enough to recognise the listing. The spellings differ in
// separators, case and a "." step, and the links have names of their own; a hard link does not
// even resolve to another path, so the files themselves have to be compared.
TEST(ListingLoad, MasterFileNamingTheListingIsRefusedWhateverItsSpelling) {
  const ImportTree tree;
  const std::string listing = "AAA.ZIP     a\r\n";
  WriteFileBytes(tree.Listing(), listing);
  std::filesystem::create_symlink(tree.Listing(), tree.root.path() / "link.dir");
  std::filesystem::create_hard_link(tree.Listing(), tree.root.path() / "hard.dir");
  const std::string spellings[] = {
      tree.in.string() + "\\FILES.BBS",
      tree.in.string() + "//./files.bbs",
      (tree.root.path() / "link.dir").string(),
      (tree.root.path() / "hard.dir").string(),
  };
  for (const auto& spelling : spellings) {
    SCOPED_TRACE(spelling);
    const auto run = tree.Run(spelling);
    EXPECT_EQ(run.standardOutput, testing::kBanner + testing::WritingReport(55));
    // The listing has to survive each spelling byte for byte, which also lets the next one start
    // from the same state.
    EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  }
}

// The file is made even though no entry is moved and nothing is there to be written to it.
TEST(ListingLoad, MissingMasterFileIsCreatedEmpty) {
  const ImportTree tree;
  WriteFileBytes(tree.Listing(), "AAA.ZIP     a\r\n");
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner);
  EXPECT_EQ(ReadFileBytes(tree.master), "");
}

TEST(ListingLoad, MasterFileWithCtrlZIsNeitherShortenedNorChanged) {
  const ImportTree tree;
  WriteFileBytes(tree.Listing(), "AAA.ZIP     a\r\n");
  // Ctrl-Z ends a listing, but here it stands in the middle and at the end of the master file, and
  // the bytes around it must all survive.
  const std::string master = std::string(300, 'M') + "\r\n\x1A\x1Atail\x1A";
  WriteFileBytes(tree.master, master);
  const auto run = tree.Run();
  EXPECT_EQ(run.standardOutput, testing::kBanner);
  EXPECT_EQ(ReadFileBytes(tree.master), master);
}

TEST(ListingLoad, A1001stAcceptedLineEndsTheRunBeforeAnythingIsWritten) {
  const ImportTree tree;
  std::string thousand;
  // Each round adds one accepted and one dropped line, so the 2,000 lines show that the limit
  // counts accepted ones only. Counting from 1000 keeps the names equally long, with the x in
  // column 14, where the cut spares it.
  for (int i = 0; i < 1000; ++i) thousand += "F" + std::to_string(1000 + i) + ".ZIP    x\r\n- dropped\r\n";
  {
    SCOPED_TRACE("1000 lines fit");
    WriteFileBytes(tree.Listing(), thousand);
    const auto run = tree.Run();
    EXPECT_EQ(run.standardOutput, testing::kBanner);
    std::string kept;
    for (int i = 0; i < 1000; ++i) kept += "F" + std::to_string(1000 + i) + ".ZIP    X\r\n";
    EXPECT_EQ(ReadFileBytes(tree.Listing()), kept);
  }
  {
    SCOPED_TRACE("1001 lines do not");
    // The first block left the listing rewritten, so it is built anew from thousand, with one
    // accepted line too many. The report must leave even the 1,000 lines that fit as they were.
    const std::string listing = thousand + "LAST.ZIP     x\r\n";
    WriteFileBytes(tree.Listing(), listing);
    const auto run = tree.Run();
    EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(9));
    EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  }
}

// The budget counts the bytes the entries keep: a line keeps all its bytes but its 13th.
TEST(ListingLoad, ListingTextBeyondTheBudgetRunsOutOfStringSpace) {
  constexpr std::size_t kBudget = 16 * 1024 * 1024;
  const ImportTree tree;
  {
    SCOPED_TRACE("one line that just fits");
    // The line has kBudget + 1 bytes and loses its 13th, so it uses the budget to the last byte.
    // The rewrite adds a blank and CR LF, hence kBudget + 3 below.
    const std::string line = "A" + std::string(kBudget, 'B');
    WriteFileBytes(tree.Listing(), line + "\r\n");
    const auto run = tree.Run();
    EXPECT_EQ(run.standardOutput, testing::kBanner);
    EXPECT_EQ(std::filesystem::file_size(tree.Listing()), kBudget + 3);
  }
  // Each of these keeps kBudget + 1 bytes, one too many. The second has no line end, so the limit
  // must also hold at the end of the file. The third keeps kBudget / 2 and kBudget / 2 + 1 bytes,
  // neither too long by itself: the budget is shared by the whole listing.
  const std::string tooLong[] = {
      "A" + std::string(kBudget + 1, 'B') + "\r\n",
      "A" + std::string(kBudget + 1, 'B'),
      "A" + std::string(kBudget / 2, 'B') + "\r\nC" + std::string(kBudget / 2 + 1, 'D') + "\r\n",
  };
  for (const auto& listing : tooLong) {
    // The three sizes differ, so they identify the case without printing 16 MiB of text.
    SCOPED_TRACE(listing.size());
    WriteFileBytes(tree.Listing(), listing);
    const auto run = tree.Run();
    EXPECT_EQ(run.standardOutput, testing::kBanner + testing::ReadingReport(14));
    EXPECT_EQ(ReadFileBytes(tree.Listing()), listing);
  }
}

// The dropped line alone is longer than the 16 MiB budget. It begins with a dash, so its bytes
// must not be counted, and AAA behind it must still be read.
TEST(ListingLoad, LongDroppedLinesTakeNoRoom) {
  ExpectRewrite({"dropped", "-" + std::string(17 * 1024 * 1024, 'x') + "\r\nAAA\r\n", "AAA \r\n"});
}

}  // namespace
}  // namespace kovalix
