// Whole import runs through the real binary, comparing whole files and whole standard output.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixed_texts.h"
#include "tests/support/host_entries.h"
#include "tests/support/import_tree.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::MasterRecord;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using testing::WritingReport;

const std::string kNotFound = "\aMajor Error, Could Not Find File Listed In FILES.BBS, File Skiped!";

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// An import tree with a listing; each run goes through the real binary.
class ImportRun : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }
  // The program creates files with the names it is given, upper-cased like its command line.
  fs::path master() const { return tree_.master; }

  void List(const std::string& listing) { WriteFileBytes(tree_.Listing(), listing); }
  static void Make(const fs::path& path, std::size_t size) { WriteFileBytes(path, std::string(size, 'x')); }

  [[nodiscard]] std::vector<std::string> Arguments(const fs::path& readMaster, const std::string& desclen = "46",
                                                   const std::string& fileArea = "004") const {
    return tree_.Arguments(readMaster.string(), desclen, fileArea);
  }
  // A run on the tree, or on these arguments; it ends with 0, and its output is given without
  // the banner it begins with.
  testing::ProgramRun Import(const std::string& desclen = "46", const std::string& fileArea = "004") {
    return ImportWith(Arguments(master(), desclen, fileArea));
  }
  testing::ProgramRun ImportWith(const std::vector<std::string>& arguments) {
    return testing::AfterBanner(testing::RunKovalix(arguments));
  }

  std::string Listing() const { return ReadFileBytes(tree_.Listing()); }
  std::string Master() const { return ReadFileBytes(master()); }

 private:
  testing::ImportTree tree_;
};

TEST_F(ImportRun, MovesAFileAndWritesItsRecordColumnForColumn) {
  Make(in() / "sample.zip", 123456);
  List("SAMPLE.ZIP   A sample archive\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: SAMPLE.ZIP  , Errased.\r\n");
  EXPECT_EQ(Master(), MasterRecord("SAMPLE.ZIP  ", " 123456", "A SAMPLE ARCHIVE" + Blanks(28)));
  EXPECT_EQ(Listing(), "");
  EXPECT_FALSE(fs::exists(in() / "sample.zip"));
  EXPECT_EQ(fs::file_size(out() / "SAMPLE.ZIP"), 123456u);
}

// Each row: the listing line (name at columns 1-12), the file's size, DESCLEN, and the record
// expected.
struct RecordCase {
  const char* what;
  std::string line;
  std::size_t size;
  std::string desclen;
  std::string expected;
};

TEST_F(ImportRun, RecordFieldsFollowTheColumnRules) {
  // Columns: name 1-12, size 15-21, date 24-31, description from 34, file area from 78.
  const std::string d43(43, 'D');
  const std::string d45(45, 'E');
  const std::string toSecondLine = "\r\n" + Blanks(77);
  const std::vector<RecordCase> cases = {
      {"description cut to DESCLEN", "A.ZIP        " + std::string(50, 'L'), 1, "46",
       MasterRecord("A.ZIP       ", "      1", std::string(46, 'L') + toSecondLine)},
      {"shorter description filled to column 77", "B.ZIP        SHORT", 1, "46",
       MasterRecord("B.ZIP       ", "      1", "SHORT" + Blanks(39))},
      {"empty description", "C.ZIP       ", 1, "46", MasterRecord("C.ZIP       ", "      1", Blanks(44))},
      {"45 characters at DESCLEN 45 take two lines", "D.ZIP        " + d45, 1, "45",
       MasterRecord("D.ZIP       ", "      1", d45 + toSecondLine)},
      {"DESCLEN 44.5 rounds to the even 44", "E.ZIP        " + d45, 1, "44.5",
       MasterRecord("E.ZIP       ", "      1", d45.substr(0, 44))},
      {"size 0", "F.ZIP        ZERO", 0, "46", MasterRecord("F.ZIP       ", "      0", "ZERO" + Blanks(40))},
      {"size 9,999,999 fits", "G.ZIP        NINES", 9'999'999, "46",
       MasterRecord("G.ZIP       ", "9999999", "NINES" + Blanks(39))},
      {"size 10,000,000 widens the field", "H.ZIP        " + d43, 10'000'000, "46",
       MasterRecord("H.ZIP       ", "%10000000", d43 + toSecondLine)},
      {"7-character name", "SEVEN.Z", 5, "46", MasterRecord("SEVEN.Z", "      5", Blanks(49))},
      {"a TAB adds no column", "I.ZIP        A\tB", 1, "46",
       MasterRecord("I.ZIP       ", "      1", "A\tB" + Blanks(42))},
      {"DESCLEN 39 is raised to 40", "J.ZIP        " + std::string(50, 'L'), 1, "39",
       MasterRecord("J.ZIP       ", "      1", std::string(40, 'L') + Blanks(4))},
      {"DESCLEN &H2D kept as typed reads as 45", "K.ZIP        " + d45 + "X", 1, "&H2D",
       MasterRecord("K.ZIP       ", "      1", d45 + toSecondLine)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(master());
    Make(in() / c.line.substr(0, c.line.find(' ')), c.size);
    List(c.line + "\r\n");
    Import(c.desclen);
    EXPECT_EQ(Master(), c.expected);
    EXPECT_EQ(Listing(), "");
  }
}

TEST_F(ImportRun, RecordsOverwriteTheFirstCtrlZOfTheMasterFile) {
  Make(in() / "a.zip", 1);
  List("A.ZIP        X\r\n");
  const std::string record = MasterRecord("A.ZIP       ", "      1", "X" + Blanks(43));

  WriteFileBytes(master(), "OLD LINE\r\n\x1a");
  Import();
  EXPECT_EQ(Master(), "OLD LINE\r\n" + record);

  // Several Ctrl-Z: writing starts at the first; those the new text does not reach remain.
  Make(in() / "a.zip", 1);
  List("A.ZIP        X\r\n");
  const std::string tail = "\x1a" + std::string(100, '\x1a');
  WriteFileBytes(master(), "OLD\r\n" + tail);
  Import();
  EXPECT_EQ(Master(), "OLD\r\n" + record + std::string(tail.size() - record.size(), '\x1a'));
}

TEST_F(ImportRun, ReportsEveryOutcomeOfAnEntry) {
  Make(in() / "moved.zip", 10);
  Make(out() / "only.out", 10);
  Make(in() / "both.zip", 20);
  Make(out() / "both.zip", 99);
  Make(in() / "twice.zip", 30);
  List("MOVED.ZIP    MOVED\r\n"
       "ONLY.OUT     ONLY IN OUTPUT\r\n"
       "BOTH.ZIP     IN BOTH\r\n"
       "TWICE.ZIP    FIRST\r\n"
       "TWICE.ZIP    SECOND\r\n"
       "ABSENT.ZIP   NOWHERE\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput,
            "Moving: MOVED.ZIP   , Errased.\r\n" + kNotFound +
                "Moving: BOTH.ZIP    , File Already Existed, Not Errased.\r\n"
                "Moving: TWICE.ZIP   , Errased.\r\n" +
                kNotFound);
  EXPECT_EQ(Listing(), "ONLY.OUT     ONLY IN OUTPUT\r\nTWICE.ZIP    SECOND\r\nABSENT.ZIP   NOWHERE\r\n");
  EXPECT_TRUE(fs::exists(in() / "both.zip"));
  EXPECT_EQ(fs::file_size(out() / "both.zip"), 20u);
  EXPECT_EQ(ReadFileBytes(out() / "only.out"), std::string(10, 'x'));
  EXPECT_EQ(Master(), MasterRecord("MOVED.ZIP   ", "     10", "MOVED" + Blanks(39)) +
                          MasterRecord("BOTH.ZIP    ", "     20", "IN BOTH" + Blanks(37)) +
                          MasterRecord("TWICE.ZIP   ", "     30", "FIRST" + Blanks(39)));
}

TEST_F(ImportRun, FailedCopiesShowTheirResultAndKeepTheirLines) {
  // A directory where a file is listed cannot be opened as a source: access denied, 261.
  fs::create_directory(in() / "dir.one");
  fs::create_directory(in() / "dir.two");
  List("DIR.ONE      FIRST\r\nDIR.TWO      SECOND\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput,
            "\aCould Not Copy DIR.ONE     , File Not Moved!\aCould Not Copy DIR.TWO     , File Not Moved!");
  // With no display the number lines go to standard error.
  EXPECT_EQ(run.standardError, " 261 \r\n 261 \r\n");
  EXPECT_EQ(Listing(), "DIR.ONE      FIRST\r\nDIR.TWO      SECOND\r\n");
  EXPECT_FALSE(fs::exists(master()) && !Master().empty());
}

// The survey honours "?" and "*" in a name field, but no file is opened or deleted by a pattern.
TEST_F(ImportRun, ANameFieldWithWildcardsMovesNothing) {
  Make(in() / "wild1.zip", 1);
  Make(in() / "wild2.zip", 2);
  const std::string listing = "WILD?.ZIP    PATTERN\r\nW*.ZIP       STAR\r\n";
  List(listing);
  const auto run = Import();
  EXPECT_EQ(run.standardOutput,
            "\aCould Not Copy WILD?.ZIP   , File Not Moved!\aCould Not Copy W*.ZIP      , File Not Moved!");
  EXPECT_EQ(run.standardError, " 258 \r\n 258 \r\n");
  EXPECT_EQ(Listing(), listing);
  EXPECT_TRUE(fs::exists(in() / "wild1.zip") && fs::exists(in() / "wild2.zip"));
  EXPECT_TRUE(fs::is_empty(out()));
  EXPECT_EQ(Master(), "");
}

TEST_F(ImportRun, TheSameDirectoryForInputAndOutputLeavesEveryFileIntact) {
  Make(in() / "same.zip", 1000);
  List("SAME.ZIP     SELF\r\n");
  std::vector<std::string> arguments = Arguments(master());
  arguments[1] = arguments[0];
  const auto run = ImportWith(arguments);
  // The copy refuses a file as its own destination (288); nothing is recorded or deleted.
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy SAME.ZIP    , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(in() / "same.zip"), std::string(1000, 'x'));
  EXPECT_EQ(Listing(), "SAME.ZIP     SELF\r\n");
  EXPECT_EQ(Master(), "");
}

// A name listed twice whose one file is in both directories: the second copy replaces the first
// one's with the same file, so both entries are copied and recorded, as on DOS, and nothing is lost.
TEST_F(ImportRun, TheSameNameTwiceInBothDirectoriesIsCopiedTwice) {
  Make(in() / "twice.zip", 30);
  Make(out() / "twice.zip", 99);
  List("TWICE.ZIP    FIRST\r\nTWICE.ZIP    SECOND\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: TWICE.ZIP   , File Already Existed, Not Errased.\r\n"
                                "Moving: TWICE.ZIP   , File Already Existed, Not Errased.\r\n");
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(Master(), MasterRecord("TWICE.ZIP   ", "     30", "FIRST" + Blanks(39)) +
                          MasterRecord("TWICE.ZIP   ", "     30", "SECOND" + Blanks(38)));
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(ReadFileBytes(in() / "twice.zip"), std::string(30, 'x'));
  EXPECT_EQ(ReadFileBytes(out() / "twice.zip"), std::string(30, 'x'));
}

// Two uploads whose names differ only in case, and a listing that names one of them twice: the
// second entry finds the other upload, whose copy would replace the first one's in OUTPUTDIR.
TEST_F(ImportRun, CaseTwinsAreNeverCopiedOverEachOther) {
  WriteFileBytes(in() / "A.ZIP", "UPPER");
  WriteFileBytes(in() / "a.zip", "lower");
  List("A.ZIP        FIRST\r\nA.ZIP        SECOND\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: A.ZIP       , Errased.\r\n\aCould Not Copy A.ZIP       , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(out() / "A.ZIP"), "UPPER");
  EXPECT_EQ(ReadFileBytes(in() / "a.zip"), "lower");
  EXPECT_FALSE(fs::exists(in() / "A.ZIP"));
  EXPECT_EQ(Master(), MasterRecord("A.ZIP       ", "      5", "FIRST" + Blanks(39)));
  EXPECT_EQ(Listing(), "A.ZIP        SECOND\r\n");
}

// The directory search holds a size in 32 bits; the record shows the file's true size.
TEST_F(ImportRun, ASizeOf4GiBAndMoreIsRecordedAsItIs) {
  const std::uintmax_t size = 4'294'967'301;
  // The source is sparse, but its copy takes the whole size on the disk.
  if (fs::space(out()).available < size + (std::uintmax_t{1} << 30)) {
    GTEST_SKIP() << "less than 5 GiB free for the copy";
  }
  { std::ofstream{in() / "big.bin"}; }
  fs::resize_file(in() / "big.bin", size);
  List("BIG.BIN      HUGE\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: BIG.BIN     , Errased.\r\n");
  EXPECT_EQ(Master(), MasterRecord("BIG.BIN     ", "%4294967301", "HUGE" + Blanks(36)));
  EXPECT_EQ(fs::file_size(out() / "BIG.BIN"), size);
  EXPECT_FALSE(fs::exists(in() / "big.bin"));
}

// A listing written by a Linux editor: every entry is read on its own, the moved one leaves it, and
// the rewrite gives the others DOS line ends.
TEST_F(ImportRun, AListingWithLfLineEndsOnlyIsReadLineByLine) {
  Make(in() / "one.zip", 1);
  Make(in() / "three.zip", 3);
  List("ONE.ZIP      FIRST\nTWO.ZIP      NOT HERE\nTHREE.ZIP    THIRD\nFOUR.ZIP     LAST\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: ONE.ZIP     , Errased.\r\nMoving: THREE.ZIP   , Errased.\r\n");
  EXPECT_EQ(Master(), MasterRecord("ONE.ZIP     ", "      1", "FIRST" + Blanks(39)) +
                          MasterRecord("THREE.ZIP   ", "      3", "THIRD" + Blanks(39)));
  EXPECT_EQ(Listing(), "TWO.ZIP      NOT HERE\r\nFOUR.ZIP     LAST\r\n");
}

TEST_F(ImportRun, ADollarSignCutsTheMessageButNotTheRecord) {
  Make(in() / "a$b.zip", 3);
  List("A$B.ZIP      DOLLAR\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: A, Errased.\r\n");
  EXPECT_EQ(Master(), MasterRecord("A$B.ZIP     ", "      3", "DOLLAR" + Blanks(38)));
  EXPECT_FALSE(fs::exists(in() / "a$b.zip"));
}

TEST_F(ImportRun, AReadOnlySourceIsRecordedThenRefused) {
  Make(in() / "ro.zip", 7);
  fs::permissions(in() / "ro.zip", fs::perms::owner_read | fs::perms::group_read);
  const std::string listing = "RO.ZIP       READ ONLY\r\nOTHER.ZIP    NEXT\r\n";
  List(listing);
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: RO.ZIP      , Errased.\r\n" + WritingReport(75));
  EXPECT_EQ(Listing(), listing);
  EXPECT_TRUE(fs::exists(in() / "ro.zip"));
  EXPECT_EQ(fs::file_size(out() / "RO.ZIP"), 7u);
  EXPECT_EQ(Master(), MasterRecord("RO.ZIP      ", "      7", "READ ONLY" + Blanks(35)));
}

TEST_F(ImportRun, AListingThatListsItselfIsCopiedThenRefused) {
  const std::string listing = "FILES.BBS    THE LISTING\r\n";
  List(listing);
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: FILES.BBS   , Errased.\r\n" + WritingReport(55));
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(ReadFileBytes(out() / "FILES.BBS"), listing);
}

// The search, the facts query and the copy see a hidden file; the delete sees ordinary files only.
TEST_F(ImportRun, AHiddenSourceIsRecordedThenNotFoundByTheDelete) {
  Make(in() / "hid.zip", 4);
  if (!testing::SetDosAttributes(in() / "hid.zip", "0x22")) {
    GTEST_SKIP() << "no user extended attributes here for a hidden file";
  }
  const std::string listing = "HID.ZIP      HIDDEN\r\n";
  List(listing);
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: HID.ZIP     , Errased.\r\n" + WritingReport(53));
  EXPECT_EQ(Listing(), listing);
  EXPECT_TRUE(fs::exists(in() / "hid.zip"));
  EXPECT_EQ(fs::file_size(out() / "HID.ZIP"), 4u);
  EXPECT_EQ(Master(), MasterRecord("HID.ZIP     ", "      4", "HIDDEN" + Blanks(38)));
}

// The master directory file is open while its entry is moved: copied as it stood before the
// record, recorded, then kept.
TEST_F(ImportRun, AnEntryNamingTheMasterFileIsCopiedThenRefused) {
  const fs::path masterInInput = in() / "MASTER.DIR";
  WriteFileBytes(masterInInput, "OLD\r\n");
  const std::string listing = "MASTER.DIR   THE MASTER FILE\r\n";
  List(listing);
  const auto run = ImportWith(Arguments(masterInInput));
  EXPECT_EQ(run.standardOutput, "Moving: MASTER.DIR  , Errased.\r\n" + WritingReport(55));
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(ReadFileBytes(out() / "MASTER.DIR"), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(masterInInput), "OLD\r\n" + MasterRecord("MASTER.DIR  ", "      5", "THE MASTER FILE" + Blanks(29)));
}

// Once a file has been recorded the writing report answers for the rewrite too.
TEST_F(ImportRun, ARewriteThatFailsAfterAMoveEndsThroughTheWritingReport) {
  Make(in() / "a.zip", 2);
  const std::string listing = "A.ZIP        MOVED\r\nB.ZIP        ABSENT\r\n";
  List(listing);
  fs::permissions(in() / "files.bbs", fs::perms::owner_read | fs::perms::group_read);
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: A.ZIP       , Errased.\r\n" + WritingReport(75));
  EXPECT_EQ(Listing(), listing);
  EXPECT_FALSE(fs::exists(in() / "a.zip"));
  EXPECT_EQ(fs::file_size(out() / "A.ZIP"), 2u);
  EXPECT_EQ(Master(), MasterRecord("A.ZIP       ", "      2", "MOVED" + Blanks(39)));
}

// The master directory file on a real disk of one page that is nearly full: the first record fits,
// the second only in part, and that part is taken off again.
TEST_F(ImportRun, ADiskThatFillsWhileARecordIsWrittenEndsTheRunOnItsMovingLine) {
  const fs::path disk = in().parent_path() / "disk";
  fs::create_directory(disk);
  const testing::SmallDisk small(disk, "4k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  const std::string record1 = MasterRecord("F1.ZIP      ", "      4", "FILE 1" + Blanks(38));
  // The second: the file as it was, with 90 Ctrl-Z at its end, of which the first record writes
  // over 82 and the second over the rest before the disk is full; those are put back.
  const std::string lines(4000, 'M');
  const std::string ctrlZs(90, '\x1a');
  const struct {
    std::string before;
    std::string after;
  } cases[] = {{lines, lines + record1}, {lines + ctrlZs, lines + record1 + ctrlZs.substr(record1.size())}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.before.size());
    WriteFileBytes(disk / "MASTER.DIR", c.before);
    std::string listing;
    for (char n = '1'; n <= '3'; ++n) {
      const std::string name = std::string("F") + n + ".ZIP";
      WriteFileBytes(in() / name, "data");
      fs::remove(out() / name);
      listing += name + "       FILE " + n + "\r\n";
    }
    List(listing);

    const auto run = ImportWith(Arguments(disk / "MASTER.DIR"));
    EXPECT_EQ(run.standardOutput, "Moving: F1.ZIP      , Errased.\r\nMoving: F2.ZIP      " + WritingReport(61));
    EXPECT_EQ(ReadFileBytes(disk / "MASTER.DIR"), c.after);
    EXPECT_FALSE(fs::exists(in() / "F1.ZIP"));
    EXPECT_TRUE(fs::exists(in() / "F2.ZIP"));
    EXPECT_EQ(Listing(), listing);
  }
}

TEST_F(ImportRun, AnUploadNamedLikeTheMasterFileInOutputDirIsNotCopiedOverIt) {
  // The copy would empty the open master directory file, then its own records would land on the
  // upload's bytes.
  const std::string records = "OLD.ZIP     " "       10" "  01-02-90  AN OLD ENTRY" + Blanks(32) + "004\r\n";
  WriteFileBytes(out() / "master.dir", records);
  WriteFileBytes(in() / "master.dir", "UPLOAD");
  const std::string listing = "MASTER.DIR   HOSTILE\r\n";
  List(listing);
  const auto run = ImportWith(Arguments(out() / "master.dir"));
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy MASTER.DIR  , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(out() / "master.dir"), records);
  EXPECT_EQ(ReadFileBytes(in() / "master.dir"), "UPLOAD");
  EXPECT_EQ(Listing(), listing);
}

}  // namespace
}  // namespace kovalix
