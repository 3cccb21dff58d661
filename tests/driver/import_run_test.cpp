// Whole import runs through the real binary, comparing whole files and whole standard output.
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/console_texts.h"
#include "tests/support/host_entries.h"
#include "tests/support/import_tree.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::kBanner;
using testing::ReadFileBytes;
using testing::Today;
using testing::WriteFileBytes;
using testing::WritingReport;

const std::string kNotFound = "\aMajor Error, Could Not Find File Listed In FILES.BBS, File Skiped!";

std::string Blanks(std::size_t count) { return std::string(count, ' '); }

// An input and an output directory with a listing, and the master directory file beside them.
class ImportRun : public ::testing::Test {
 protected:
  ImportRun() {
    fs::create_directory(in());
    fs::create_directory(out());
  }

  fs::path in() const { return root_.path() / "in"; }
  fs::path out() const { return root_.path() / "out"; }
  // The program creates files with the names it is given, upper-cased like its command line.
  fs::path master() const { return root_.path() / "MASTER.DIR"; }

  void List(const std::string& listing) { WriteFileBytes(in() / "files.bbs", listing); }
  static void Make(const fs::path& path, std::size_t size) { WriteFileBytes(path, std::string(size, 'x')); }

  testing::ProgramRun Import(const std::string& desclen = "46", const std::string& fileArea = "004") {
    return Import(in().string(), out().string(), desclen, fileArea);
  }
  testing::ProgramRun Import(const std::string& input, const std::string& output, const std::string& desclen,
                             const std::string& fileArea) {
    auto run = testing::RunKovalix({input, output, master().string(), desclen, fileArea});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.standardOutput.substr(0, kBanner.size()), kBanner);
    run.standardOutput.erase(0, kBanner.size());
    return run;
  }

  std::string Listing() const { return ReadFileBytes(in() / "files.bbs"); }
  std::string Master() const { return ReadFileBytes(master()); }

 private:
  testing::TempDir root_;
};

TEST_F(ImportRun, MovesAFileAndWritesItsRecordColumnForColumn) {
  Make(in() / "sample.zip", 123456);
  List("SAMPLE.ZIP   A sample archive\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: SAMPLE.ZIP  , Errased.\r\n");
  EXPECT_EQ(Master(), "SAMPLE.ZIP  " "   123456" "  " + Today() + "  A SAMPLE ARCHIVE" + Blanks(28) + "004\r\n");
  EXPECT_EQ(Listing(), "");
  EXPECT_FALSE(fs::exists(in() / "sample.zip"));
  EXPECT_EQ(fs::file_size(out() / "SAMPLE.ZIP"), 123456u);
}

// Each row: the listing line (name at columns 1-12), the file's size, DESCLEN, and the record
// expected after the name field and the size.
struct RecordCase {
  const char* what;
  std::string line;
  std::size_t size;
  std::string desclen;
  std::string expected;
};

TEST_F(ImportRun, RecordFieldsFollowTheColumnRules) {
  // Columns: name 1-12, size 15-21, date 24-31, description from 34, file area from 78.
  const std::string date = "  " + Today() + "  ";
  const std::string d43(43, 'D');
  const std::string d45(45, 'E');
  const std::string secondLine = "\r\n" + Blanks(77) + "004\r\n";
  const std::vector<RecordCase> cases = {
      {"description cut to DESCLEN", "A.ZIP        " + std::string(50, 'L'), 1, "46",
       "A.ZIP       " "        1" + date + std::string(46, 'L') + secondLine},
      {"shorter description filled to column 77", "B.ZIP        SHORT", 1, "46",
       "B.ZIP       " "        1" + date + "SHORT" + Blanks(39) + "004\r\n"},
      {"empty description", "C.ZIP       ", 1, "46", "C.ZIP       " "        1" + date + Blanks(44) + "004\r\n"},
      {"45 characters at DESCLEN 45 take two lines", "D.ZIP        " + d45, 1, "45",
       "D.ZIP       " "        1" + date + d45 + secondLine},
      {"DESCLEN 44.5 rounds to the even 44", "E.ZIP        " + d45, 1, "44.5",
       "E.ZIP       " "        1" + date + d45.substr(0, 44) + "004\r\n"},
      {"size 0", "F.ZIP        ZERO", 0, "46", "F.ZIP       " "        0" + date + "ZERO" + Blanks(40) + "004\r\n"},
      {"size 9,999,999 fits", "G.ZIP        NINES", 9'999'999, "46",
       "G.ZIP       " "  9999999" + date + "NINES" + Blanks(39) + "004\r\n"},
      {"size 10,000,000 widens the field", "H.ZIP        " + d43, 10'000'000, "46",
       "H.ZIP       " "  %10000000" + date + d43 + secondLine},
      {"7-character name", "SEVEN.Z", 5, "46", "SEVEN.Z" "        5" + date + Blanks(49) + "004\r\n"},
      {"a TAB adds no column", "I.ZIP        A\tB", 1, "46",
       "I.ZIP       " "        1" + date + "A\tB" + Blanks(42) + "004\r\n"},
      {"DESCLEN 39 is raised to 40", "J.ZIP        " + std::string(50, 'L'), 1, "39",
       "J.ZIP       " "        1" + date + std::string(40, 'L') + Blanks(4) + "004\r\n"},
      {"DESCLEN &H2D kept as typed reads as 45", "K.ZIP        " + d45 + "X", 1, "&H2D",
       "K.ZIP       " "        1" + date + d45 + secondLine},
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
  const std::string record = "A.ZIP       " "        1" "  " + Today() + "  X" + Blanks(43) + "004\r\n";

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
  const std::string d = "  " + Today() + "  ";
  EXPECT_EQ(Master(), "MOVED.ZIP   " "       10" + d + "MOVED" + Blanks(39) + "004\r\n" +
                          "BOTH.ZIP    " "       20" + d + "IN BOTH" + Blanks(37) + "004\r\n" +
                          "TWICE.ZIP   " "       30" + d + "FIRST" + Blanks(39) + "004\r\n");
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
  const auto run = Import(in().string(), in().string(), "46", "004");
  // The copy refuses a file as its own destination (288); nothing is recorded or deleted.
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy SAME.ZIP    , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(in() / "same.zip"), std::string(1000, 'x'));
  EXPECT_EQ(Listing(), "SAME.ZIP     SELF\r\n");
  EXPECT_EQ(Master(), "");
}

TEST_F(ImportRun, TheSameNameTwiceInBothDirectoriesIsCopiedAndRecordedTwice) {
  Make(in() / "twice.zip", 30);
  Make(out() / "twice.zip", 99);
  List("TWICE.ZIP    FIRST\r\nTWICE.ZIP    SECOND\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: TWICE.ZIP   , File Already Existed, Not Errased.\r\n"
                                "Moving: TWICE.ZIP   , File Already Existed, Not Errased.\r\n");
  const std::string d = "  " + Today() + "  ";
  EXPECT_EQ(Master(), "TWICE.ZIP   " "       30" + d + "FIRST" + Blanks(39) + "004\r\n" +
                          "TWICE.ZIP   " "       30" + d + "SECOND" + Blanks(38) + "004\r\n");
  EXPECT_EQ(Listing(), "");
  EXPECT_EQ(ReadFileBytes(in() / "twice.zip"), std::string(30, 'x'));
  EXPECT_EQ(ReadFileBytes(out() / "twice.zip"), std::string(30, 'x'));
}

TEST_F(ImportRun, ADollarSignCutsTheMessageButNotTheRecord) {
  Make(in() / "a$b.zip", 3);
  List("A$B.ZIP      DOLLAR\r\n");
  const auto run = Import();
  EXPECT_EQ(run.standardOutput, "Moving: A, Errased.\r\n");
  EXPECT_EQ(Master(), "A$B.ZIP     " "        3" "  " + Today() + "  DOLLAR" + Blanks(38) + "004\r\n");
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
  EXPECT_EQ(Master(), "RO.ZIP      " "        7" "  " + Today() + "  READ ONLY" + Blanks(35) + "004\r\n");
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
  EXPECT_EQ(Master(), "HID.ZIP     " "        4" "  " + Today() + "  HIDDEN" + Blanks(38) + "004\r\n");
}

// The master directory file is open while its entry is moved: copied as it stood before the
// record, recorded, then kept.
TEST_F(ImportRun, AnEntryNamingTheMasterFileIsCopiedThenRefused) {
  const fs::path masterInInput = in() / "MASTER.DIR";
  WriteFileBytes(masterInInput, "OLD\r\n");
  const std::string listing = "MASTER.DIR   THE MASTER FILE\r\n";
  List(listing);
  const auto run = testing::RunKovalix({in().string(), out().string(), masterInInput.string(), "46", "004"});
  EXPECT_EQ(run.standardOutput, kBanner + "Moving: MASTER.DIR  , Errased.\r\n" + WritingReport(55));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(ReadFileBytes(out() / "MASTER.DIR"), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(masterInInput),
            "OLD\r\nMASTER.DIR  " "        5" "  " + Today() + "  THE MASTER FILE" + Blanks(29) + "004\r\n");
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
  EXPECT_EQ(Master(), "A.ZIP       " "        2" "  " + Today() + "  MOVED" + Blanks(39) + "004\r\n");
}

// The master directory file on a real disk of one page that is nearly full: the first record fits,
// the second only in part, and that part is taken off again.
TEST_F(ImportRun, ADiskThatFillsWhileARecordIsWrittenEndsTheRunOnItsMovingLine) {
  const fs::path disk = in().parent_path() / "disk";
  fs::create_directory(disk);
  const testing::SmallDisk small(disk, "4k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  const std::string before(4000, 'M');
  WriteFileBytes(disk / "MASTER.DIR", before);
  std::string listing;
  for (char c = '1'; c <= '3'; ++c) {
    const std::string name = std::string("F") + c + ".ZIP";
    WriteFileBytes(in() / name, "data");
    listing += name + "       FILE " + c + "\r\n";
  }
  List(listing);

  const auto run = testing::RunKovalix({in().string(), out().string(), (disk / "MASTER.DIR").string(), "46", "004"});
  EXPECT_EQ(run.standardOutput, kBanner + "Moving: F1.ZIP      , Errased.\r\nMoving: F2.ZIP      " + WritingReport(61));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(disk / "MASTER.DIR"),
            before + "F1.ZIP      " "        4" "  " + Today() + "  FILE 1" + Blanks(38) + "004\r\n");
  EXPECT_FALSE(fs::exists(in() / "F1.ZIP"));
  EXPECT_TRUE(fs::exists(in() / "F2.ZIP"));
  EXPECT_EQ(Listing(), listing);
}

TEST_F(ImportRun, AnUploadNamedLikeTheMasterFileInOutputDirIsNotCopiedOverIt) {
  // The copy would empty the open master directory file, then its own records would land on the
  // upload's bytes.
  const std::string records = "OLD.ZIP     " "       10" "  01-02-90  AN OLD ENTRY" + Blanks(32) + "004\r\n";
  WriteFileBytes(out() / "master.dir", records);
  WriteFileBytes(in() / "master.dir", "UPLOAD");
  const std::string listing = "MASTER.DIR   HOSTILE\r\n";
  List(listing);
  auto run = testing::RunKovalix({in().string(), out().string(), (out() / "master.dir").string(), "46", "004"});
  EXPECT_EQ(run.exitCode, 0);
  run.standardOutput.erase(0, kBanner.size());
  EXPECT_EQ(run.standardOutput, "\aCould Not Copy MASTER.DIR  , File Not Moved!");
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(ReadFileBytes(out() / "master.dir"), records);
  EXPECT_EQ(ReadFileBytes(in() / "master.dir"), "UPLOAD");
  EXPECT_EQ(Listing(), listing);
}

}  // namespace
}  // namespace kovalix
