// --dry-run through the real binary: the plan of the run, byte for byte, and a tree that is exactly
// as it was afterwards.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Each plan compared in this file starts with this text, the ones for command lines a run cannot
// take included, so a change to the wording shows up in nearly every test here.
const std::string kHeading = "Dry run: nothing is created, copied, deleted or written.\n\n";
// Belongs only to plans that go on to list the lines of FILES.BBS. The expectations for a listing
// that cannot be loaded, or for an unusable command line, leave it out.
const std::string kColumns = " Line  Name field    What a run does\n";
// The head of the plan's list of INPUTDIR's files that the listing does not name.
const std::string kUnlisted = "\nIn INPUTDIR, but not named by FILES.BBS (a run leaves them as they are):\n";
// One wording serves both sides of a copy: an unfit source in INPUTDIR and an unfit target in
// OUTPUTDIR. Both are planned as failure 261, so a plan line does not tell which of the two was at
// fault.
const std::string kNoFileToCopy =
    "the name holds no file to copy, or OUTPUTDIR holds under it what no copy replaces (a directory, link, device, "
    "pipe, socket or read-only file)";


// The summary of a plan whose run moves one file of this size and then ends.
std::string OneMoveThenTheEnd(std::size_t size, std::size_t listingBytes) {
  // Fits only a listing with a single entry that is moved and a rewrite that does not happen.
  // There is no "not reached" row, which a plan shows when entries follow the one that ends the
  // run.
  return "\nSummary\n"
         "  entries                 1\n"
         "  moves                   1\n"
         "  copies over             0\n"
         "  skips                   0\n"
         "  left in place           0\n"
         "  refused                 0\n"
         "  failed copies           0\n"
         "  bytes to be copied      " + std::to_string(size) + "\n"
         "  records on two lines    0\n"
         "  dropped by the rewrite  nothing: FILES.BBS is not rewritten\n"
         "  FILES.BBS               " + std::to_string(listingBytes) + " bytes, unchanged\n";
}

// A tree with in/ and out/, run on from its root, so that the plan shows the arguments as typed.
class DryRun : public ::testing::Test {
 protected:
  // Both directories exist but are empty when a test body starts, and there is no listing and no
  // master file yet. A test that needs either must write it first.
  DryRun() {
    fs::create_directory(in());
    fs::create_directory(out());
  }

  fs::path in() const { return root_.path() / "in"; }
  fs::path out() const { return root_.path() / "out"; }
  fs::path Root() const { return root_.path(); }
  // The arguments as the plan shows them, READMASTER with where it leads on the host.
  std::string Arguments(const std::string& master, const std::string& masterLeadsTo) const {
    // The plan shows the arguments in upper case although the tests pass "in" and "out", while the
    // host path in parentheses keeps the real lower-case names. The values 46 and 004 are fixed
    // here and must match those that Run passes.
    return "INPUTDIR    IN  (" + in().string() + ")\nOUTPUTDIR   OUT  (" + out().string() + ")\nREADMASTER  " + master +
           "  (" + masterLeadsTo + ")\nDESCLEN     46\nFILEAREA    004\n\n";
  }
  // Pass a real bool or a real std::string as the second argument. A bare string literal would
  // choose this overload, because pointer to bool is a built-in conversion and ranks before the
  // one to std::string, and the text would be lost as true.
  std::string Arguments(const std::string& master, bool masterPresent) const {
    // The host path is built from the name as the plan shows it, so this suits a master file
    // directly under the root. For IN/MASTER.DIR it would give a path with "IN" where the host has
    // "in", and such tests use the other overload.
    return Arguments(master, (Root() / master).string() + (masterPresent ? "" : "; not there: a run creates it"));
  }
  // The host name is lower case while plans and messages say FILES.BBS, so each test that loads a
  // listing also relies on the name being found whatever its case.
  void List(const std::string& listing) const { WriteFileBytes(in() / "files.bbs", listing); }
  // Only the size matters to a plan, so the content is just that many 'x' characters.
  static void Make(const fs::path& path, std::size_t size) { WriteFileBytes(path, std::string(size, 'x')); }

  // Runs with these leading words and the five arguments, and checks that the whole tree, files,
  // directories, sizes, times and bytes, is as it was.
  testing::ProgramRun Run(const std::vector<std::string>& words, const std::string& master = "master.dir") const {
    // Taken before the program starts and compared after it ends. Whatever a test sets up must
    // therefore be in place before the call, and a real run that moves files cannot go through
    // this method.
    const std::string before = testing::TreeSnapshot(Root());
    std::vector<std::string> arguments = words;
    // The order is fixed by the command line: option words first, then INPUTDIR, OUTPUTDIR,
    // READMASTER, the description length and the file area.
    for (const char* argument : {"in", "out"}) arguments.emplace_back(argument);
    arguments.push_back(master);
    arguments.emplace_back("46");
    arguments.emplace_back("004");
    testing::RunOptions options;
    options.workingDirectory = Root();
    auto run = testing::RunKovalix(arguments, options);
    EXPECT_EQ(testing::TreeSnapshot(Root()), before);
    EXPECT_EQ(run.standardError, "");
    // A dry run exits with 0 even when the run it describes would end with an error. The plan text
    // is what carries that news.
    EXPECT_EQ(run.exitCode, 0);
    return run;
  }
  testing::ProgramRun DryRunOf(const std::string& master = "master.dir") const { return Run({"--dry-run"}, master); }

 private:
  testing::TempDir root_;
};

TEST_F(DryRun, PlansEveryOutcomeAndTouchesNothing) {
  // One file or directory for each outcome. sub/esc.zip exists, so its line is refused for the
  // backslash in the name and not because the file is absent. wild1.zip would match WILD?.ZIP, so
  // its place in the unlisted section shows that the pattern was not expanded. The two directories
  // do not appear in that section.
  Make(in() / "move.zip", 10);
  Make(in() / "both.zip", 20);
  Make(out() / "both.zip", 99);
  Make(out() / "onlyout.zip", 1);
  fs::create_directory(in() / "sub");
  Make(in() / "sub" / "esc.zip", 1);
  Make(in() / "wild1.zip", 1);
  fs::create_directory(in() / "subdir");
  Make(in() / "long.txt", 5);
  WriteFileBytes(Root() / "MASTER.DIR", "OLD\r\n");
  // The description of LONG.TXT is exactly 46 characters, equal to the length argument, and that
  // already puts its record on two lines. The Ctrl-Z has a literal of its own because a
  // hexadecimal escape takes every hex digit that follows, and the "A" of "After" would become
  // part of it.
  List("MOVE.ZIP     Moved to the file area\r\n"
       "BOTH.ZIP     Copied over the older copy\r\n"
       "---- Archives ----\r\n"
       " with a continuation line\r\n"
       "ONLYOUT.ZIP  Already in the file area\r\n"
       "GONE.ZIP     Never sent\r\n"
       "SUB\\ESC.ZIP  Out of INPUTDIR\r\n"
       "WILD?.ZIP    A pattern\r\n"
       "move.zip     Listed again\r\n"
       "SUBDIR       A directory\r\n"
       "\r\n"
       "LONG.TXT     A description of forty-six characters, no less\r\n"
       "\x1a"
       "After the end\r\n");

  // Both spellings run on the same tree with no new setup. That works only because a dry run
  // changes nothing: if the first pass moved move.zip, the second would plan something else.
  for (const char* option : {"--dry-run", "-n"}) {
    SCOPED_TRACE(option);
    const auto run = Run({option});
    EXPECT_EQ(run.standardOutput,
              kHeading + Arguments("MASTER.DIR", true) +
                  "A run handles every line, then rewrites FILES.BBS.\n\n" + kColumns +
                  "    1  MOVE.ZIP      move, 10 bytes\n"
                  "    2  BOTH.ZIP      copy over OUTPUTDIR's file, keep the source, 20 bytes\n"
                  "    3  dropped by the rewrite: \"---- Archives ----\"\n"
                  "    4  dropped by the rewrite: \" with a continuation line\"\n"
                  "    5  ONLYOUT.ZIP   skip: only in OUTPUTDIR (Major Error); line kept\n"
                  "    6  GONE.ZIP      leave: in neither directory; line kept\n"
                  "    7  SUB\\ESC.ZIP   refuse: a name field with \\, / or : is no file of INPUTDIR; line kept\n"
                  "    8  WILD?.ZIP     refuse: a pattern is no file of INPUTDIR (Could Not Copy, 258); line kept\n"
                  "    9  MOVE.ZIP      skip: an earlier line moves this file (Major Error); line kept\n"
                  "   10  SUBDIR        copy fails with 261: " + kNoFileToCopy + " (Could Not Copy); line kept\n"
                  "   11  dropped by the rewrite: an empty line\n"
                  "   12  LONG.TXT      move, 5 bytes, its record on two lines\n" +
                  kUnlisted + "  wild1.zip\n"
                  "\n"
                  "Summary\n"
                  "  entries                 9\n"
                  "  moves                   2\n"
                  "  copies over             1\n"
                  "  skips                   2\n"
                  "  left in place           1\n"
                  "  refused                 2\n"
                  "  failed copies           1\n"
                  "  bytes to be copied      35\n"
                  "  records on two lines    1\n"
                  "  dropped by the rewrite  3 lines, 49 bytes, and 16 bytes from a Ctrl-Z on\n"
                  "  FILES.BBS               375 bytes now, 171 bytes after the rewrite\n");
  }

  // The run itself does what the plan says.
  const auto run = testing::RunKovalix({"in", "out", "master.dir", "46", "004"}, [&] {
    // The lambda is called on the spot to build the options within the argument list. The
    // fixture's Run would not do here, since it expects an unchanged tree and an empty standard
    // error.
    testing::RunOptions options;
    options.workingDirectory = Root();
    return options;
  }());
  // The same 171 bytes that the plan foretold: the six kept lines of 39, 25, 30, 24, 27 and 26
  // bytes.
  EXPECT_EQ(fs::file_size(in() / "files.bbs"), 171u);
  EXPECT_FALSE(fs::exists(in() / "move.zip"));
  EXPECT_FALSE(fs::exists(in() / "long.txt"));
  EXPECT_TRUE(fs::exists(in() / "both.zip"));
  // The size went from 99 to 20, so the older copy was really replaced, while the source is still
  // in INPUTDIR.
  EXPECT_EQ(fs::file_size(out() / "both.zip"), 20u);
  // Only the pattern (258) and the directory (261) put a code on standard error. The skipped
  // lines, the absent file and the name with a backslash leave nothing there.
  EXPECT_EQ(run.standardError, " 258 \r\n 261 \r\n");
}

// A run that ends at a delete it cannot do says so before its lines: what comes after is not
// reached, and FILES.BBS is not rewritten.
TEST_F(DryRun, SaysFirstWhatEndsTheRunEarly) {
  // The listing is 20 + 33 + 28 + 13 = 94 bytes, and as its second entry names the listing itself,
  // that is also the size of the second move. The bytes to be copied are 3 + 94 = 97. The 4 bytes
  // of b.zip are not counted, because the run has ended before its line.
  Make(in() / "a.zip", 3);
  Make(in() / "b.zip", 4);
  List("A.ZIP        First\r\n"
       "FILES.BBS    The listing itself\r\n"
       "B.ZIP        Never reached\r\n"
       "-- a footer\r\n");
  const auto run = DryRunOf();
  EXPECT_EQ(run.standardOutput,
            kHeading + Arguments("MASTER.DIR", false) +
                "A run ends early, at line 2 (FILES.BBS   ):\n"
                "  the file is copied and recorded, then its delete ends the run with Error # 55:\n"
                "  it is the listing itself, which the run holds open.\n"
                "  The lines after it are not handled, and FILES.BBS is not rewritten: it keeps\n"
                "  every line, the moved files' lines too.\n\n" +
                kColumns +
                "    1  A.ZIP         move, 3 bytes\n"
                "    2  FILES.BBS     move, 94 bytes; then its delete ends the run with Error # 55: it is the "
                "listing itself, which the run holds open\n"
                "    3  B.ZIP         not reached: the run has ended\n"
                "    4  no entry, kept as FILES.BBS is not rewritten: \"-- a footer\"\n"
                "\n"
                "Summary\n"
                "  entries                 3\n"
                "  moves                   2\n"
                "  copies over             0\n"
                "  skips                   0\n"
                "  left in place           0\n"
                "  refused                 0\n"
                "  failed copies           0\n"
                "  not reached             1\n"
                "  bytes to be copied      97\n"
                "  records on two lines    0\n"
                "  dropped by the rewrite  nothing: FILES.BBS is not rewritten\n"
                "  FILES.BBS               94 bytes, unchanged\n");
  // The header says that a run creates this file, and the dry run must not have done so.
  EXPECT_FALSE(fs::exists(Root() / "MASTER.DIR"));
}

TEST_F(DryRun, ForeseesTheRewriteOfAReadOnlyListing) {
  Make(in() / "a.zip", 3);
  const std::string listing = "A.ZIP        Moved\r\n-- a footer\r\n";
  List(listing);
  ::chmod((in() / "files.bbs").c_str(), 0444);
  // The dry run has to come before the real run further down, which moves a.zip and would leave
  // this plan nothing to foresee.
  EXPECT_EQ(DryRunOf().standardOutput,
            kHeading + Arguments("MASTER.DIR", false) +
                "A run handles every line, then its rewrite ends the run with Error # 75:\n"
                "  FILES.BBS may not be written or replaced.\n"
                "  It keeps every line, the moved files' lines too.\n\n" +
                kColumns +
                "    1  A.ZIP         move, 3 bytes\n"
                "    2  no entry, kept as FILES.BBS is not rewritten: \"-- a footer\"\n" +
                OneMoveThenTheEnd(3, listing.size()));

  testing::RunOptions options;
  options.workingDirectory = Root();
  const auto run = testing::RunKovalix({"in", "out", "master.dir", "46", "004"}, options);
  // The move is complete before the rewrite fails with 75, so the report follows the line about
  // the moved file and does not replace it.
  EXPECT_EQ(run.standardOutput, testing::kBanner + "Moving: A.ZIP       , Errased.\r\n" + testing::WritingReport(75));
  // The listing still names A.ZIP although the file has left INPUTDIR, as the plan says: it keeps
  // the moved files' lines too.
  EXPECT_EQ(ReadFileBytes(in() / "files.bbs"), listing);
}

// A name listed twice with its file in both directories: the second copy replaces the first one's
// with the same file, and both lines leave the listing.
TEST_F(DryRun, PlansANameListedTwiceInBothDirectoriesAsTwoCopies) {
  Make(in() / "both.zip", 20);
  Make(out() / "both.zip", 99);
  List("BOTH.ZIP     First\r\nBOTH.ZIP     Again\r\n");
  const std::string plan = DryRunOf().standardOutput;
  // Copying over an existing file keeps the source, so the second line finds both files again and
  // plans the same copy. With a move the source would be gone, and the second line would be a
  // skip, as for MOVE.ZIP in the first test.
  EXPECT_NE(plan.find("    1  BOTH.ZIP      copy over OUTPUTDIR's file, keep the source, 20 bytes\n"
                      "    2  BOTH.ZIP      copy over OUTPUTDIR's file, keep the source, 20 bytes\n"),
            std::string::npos)
      << plan;

  testing::RunOptions options;
  options.workingDirectory = Root();
  const auto run = testing::RunKovalix({"in", "out", "master.dir", "46", "004"}, options);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(ReadFileBytes(in() / "files.bbs"), "");
}

// What is no regular file under a listed name, in INPUTDIR or in OUTPUTDIR, and a read-only file
// in OUTPUTDIR, fail the copy as the run finds.
TEST_F(DryRun, ForeseesTheRefusalOfWhatIsNoFileToCopyOrReplace) {
  Make(Root() / "elsewhere", 5);
  // The link leads to an ordinary file of 5 bytes that could be copied, so the failure comes from
  // the link itself and not from a dangling target.
  fs::create_symlink(Root() / "elsewhere", in() / "link.zip");
  // An assertion that stops the test, because without the pipe the lines below would describe a
  // different tree.
  ASSERT_EQ(::mkfifo((in() / "pipe.zip").c_str(), 0644), 0);
  Make(in() / "onpipe.zip", 1);
  ASSERT_EQ(::mkfifo((out() / "onpipe.zip").c_str(), 0644), 0);
  Make(in() / "guarded.zip", 2);
  Make(out() / "guarded.zip", 3);
  // Replaces the whole mode, leaving just the owner's read permission. Without this the pair would
  // be planned as an ordinary copy over OUTPUTDIR's file.
  fs::permissions(out() / "guarded.zip", fs::perms::owner_read);
  List("LINK.ZIP     A link\r\nPIPE.ZIP     A pipe\r\nONPIPE.ZIP   Onto a pipe\r\nGUARDED.ZIP  Onto a read-only file\r\n");
  const std::string plan = DryRunOf().standardOutput;
  const std::string source = kNoFileToCopy + " (Could Not Copy); line kept\n";
  // The same text under a second name, which marks in the expectation below which lines fail for
  // their source and which for their destination.
  const std::string destination = source;
  EXPECT_NE(plan.find("    1  LINK.ZIP      copy fails with 261: " + source + "    2  PIPE.ZIP      copy fails with 261: " +
                      source + "    3  ONPIPE.ZIP    copy fails with 261: " + destination +
                      "    4  GUARDED.ZIP   copy fails with 261: " + destination),
            std::string::npos)
      << plan;

  testing::RunOptions options;
  options.workingDirectory = Root();
  const auto run = testing::RunKovalix({"in", "out", "master.dir", "46", "004"}, options);
  // One code for each of the four lines: a failed copy does not end the run, and the next line is
  // still handled.
  EXPECT_EQ(run.standardError, " 261 \r\n 261 \r\n 261 \r\n 261 \r\n");
}

// Sizes the directory search cannot hold in its 32 bits, or whose top bit is set, are planned as
// they are.
TEST_F(DryRun, PlansTheTrueSizesOfLargeFiles) {
  // 3,221,225,472 is 3 x 2^30, which fits in 32 bits but has the top bit set, so a signed reading
  // would be negative. 4,294,967,301 is 2^32 + 5, which would shrink to 5 if cut to 32 bits. Both
  // sizes are given as std::uintmax_t so that the two pairs have one type, as the list in the loop
  // requires.
  for (const auto& [name, size] : {std::pair{"three.bin", std::uintmax_t{3'221'225'472}},
                                   std::pair{"four.bin", std::uintmax_t{4'294'967'301}}}) {
    { std::ofstream{in() / name}; }
    // Sets the length without the test writing the bytes. The stream above is a temporary in its
    // own block, so the file exists and is closed by now.
    fs::resize_file(in() / name, size);
  }
  List("THREE.BIN    3 GIB\r\nFOUR.BIN     4 GIB AND 5 BYTES\r\n");
  // Not through Run, whose snapshots of the tree would read every byte of the two files.
  testing::RunOptions options;
  options.workingDirectory = Root();
  const std::string plan =
      testing::RunKovalix({"--dry-run", "in", "out", "master.dir", "46", "004"}, options).standardOutput;
  EXPECT_NE(plan.find("    1  THREE.BIN     move, 3221225472 bytes\n"
                      "    2  FOUR.BIN      move, 4294967301 bytes\n"),
            std::string::npos)
      << plan;
  // The sum, 3,221,225,472 + 4,294,967,301, is itself beyond 32 bits, so the total has to be kept
  // in a wider type as well.
  EXPECT_NE(plan.find("  bytes to be copied      7516192773\n"), std::string::npos) << plan;
}

TEST_F(DryRun, ForeseesEveryDeleteThatEndsTheRun) {
  struct DeleteCase {
    const char* what;
    // Padded with blanks to 12 characters, the width at which the plan shows the field in its
    // headline. The same text starts the listing line, so the padding must stay exact.
    const char* nameField;
    // Must agree with the file made below: 1 byte for the two archives and 5 for MASTER.DIR, whose
    // content is "OLD" and a line end.
    std::size_t size;
    const char* error;
    const char* reason;
    // MASTER.DIR lies in INPUTDIR too, yet it is absent from this list in the cases that do not
    // name it. The same holds for the listing itself.
    const char* unlisted;  // the other uploads, which the listing does not name
  };
  const DeleteCase cases[] = {
      {"read-only", "RO.ZIP      ", 1, "Error # 75", "it is read-only", "  hid.zip\n"},
      {"master file", "MASTER.DIR  ", 5, "Error # 55", "it is the master directory file, which the run holds open",
       "  hid.zip\n  ro.zip\n"},
      {"hidden", "HID.ZIP     ", 1, "Error # 53", "it is a hidden or system file, which the delete does not see",
       "  ro.zip\n"},
  };
  Make(in() / "ro.zip", 1);
  ::chmod((in() / "ro.zip").c_str(), 0444);
  WriteFileBytes(in() / "MASTER.DIR", "OLD\r\n");
  Make(in() / "hid.zip", 1);
  // The length of 4 covers the text without its terminating zero. The call fails where the file
  // system does not take user attributes, and then only the hidden case is left out: hid.zip still
  // exists and is still expected among the unlisted files.
  const bool hiddenFiles = ::setxattr((in() / "hid.zip").c_str(), "user.DOSATTRIB", "0x22", 4, 0) == 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "hidden" && !hiddenFiles) continue;
    const std::string listing = std::string(c.nameField) + " Its line\r\n";
    // A listing of one line for each case: 12 characters of name field, 9 of text and 2 for the
    // line end make 23 bytes. The files themselves serve all the cases, since no dry run removes
    // them.
    List(listing);
    const auto run = DryRunOf("in/master.dir");
    // The headline and the plan line must give the same error and reason, so both are built from
    // the same fields of the case. The host path is passed in full because the directory is "in"
    // on the host but "IN" in the plan.
    EXPECT_EQ(run.standardOutput,
              kHeading + Arguments("IN/MASTER.DIR", (in() / "MASTER.DIR").string()) + "A run ends early, at line 1 (" + c.nameField +
                  "):\n  the file is copied and recorded, then its delete ends the run with " + c.error + ":\n  " +
                  c.reason +
                  ".\n  The lines after it are not handled, and FILES.BBS is not rewritten: it keeps\n"
                  "  every line, the moved files' lines too.\n\n" +
                  kColumns + "    1  " + c.nameField + "  move, " + std::to_string(c.size) +
                  (c.size == 1 ? " byte" : " bytes") + "; then its delete ends the run with " + c.error + ": " +
                  c.reason + "\n" + kUnlisted + c.unlisted + OneMoveThenTheEnd(c.size, listing.size()));
  }
}

// Where a run ends before its plan can be made, the plan says how, with the run's report, and
// still touches nothing.
TEST_F(DryRun, ShowsTheReportOfARunThatCannotLoadItsListing) {
  // No listing has been written yet, so the run stops at error 53 before it gets to the master
  // file. That is why the header says the file is not created, unlike the case of too many entries
  // below.
  const auto noListing = DryRunOf();
  EXPECT_EQ(noListing.standardOutput,
            kHeading + Arguments("MASTER.DIR", (Root() / "MASTER.DIR").string() + "; not there, and a run does not create it") +
                "A run ends while it loads the listing, before any file is moved or recorded. Its report:\n"
                "Oops, Catastrophic Error!  Error # 53\n  In Reading The Files.Bbs File.\n  Program Aborted.\n");

  List("A.ZIP        An entry\r\n");
  const auto noMasterDirectory = DryRunOf("nowhere/master.dir");
  // The explicit std::string picks the overload that takes a text. The bare literal would be taken
  // as a bool.
  EXPECT_EQ(noMasterDirectory.standardOutput,
            kHeading + Arguments("NOWHERE/MASTER.DIR", std::string("its directory is not there")) +
                "A run ends while it loads the listing, before any file is moved or recorded. Its report:\n"
                "Oops, Catastrophic Error!  Error # 76\n  In Writing To Master.Dir File.\n  Program Aborted.\n");

  std::string many;
  // 1,001 entries are one more than the listing may hold. Repeating one name is enough, as entries
  // are counted and not distinct names.
  for (int i = 0; i < 1001; ++i) many += "A.ZIP        An entry\r\n";
  List(many);
  const auto tooMany = DryRunOf();
  // Here the run has already created the master file when the loading fails, so the plan tells of
  // an empty file left behind. DryRunOf checks that the dry run left no such file itself.
  EXPECT_EQ(tooMany.standardOutput,
            kHeading + Arguments("MASTER.DIR", false) +
                "A run ends while it loads the listing, before any file is moved or recorded:\n"
                "the listing holds more than 1,000 entries. Its report:\n"
                "Oops, Catastrophic Error!  Error # 9\n  In Reading The Files.Bbs File.\n  Program Aborted.\n"
                "It leaves the master directory file behind, created empty.\n");
}

// The header shows where each path leads on the host: an empty OUTPUTDIR (two blanks in a row)
// to the root directory, a drive letter to its mapped directory, or why a path leads nowhere.
TEST_F(DryRun, ShowsWhereEachPathLeadsOnTheHost) {
  struct PathCase {
    std::vector<std::string> arguments;
    std::string header;
  };
  const std::string root = Root().string();
  List("-- no entries\r\n");
  // In the second case C:OUT has no backslash after the colon and still leads to out under the
  // mapped directory, just as C:\\IN leads to in. The third case has two paths that lead nowhere,
  // and each gets its own reason while INPUTDIR is shown as usual.
  const PathCase cases[] = {
      {{"in", "", "master.dir", "46", "004"},
       "INPUTDIR    IN  (" + root + "/in)\nOUTPUTDIR     (/)\nREADMASTER  MASTER.DIR  (" + root +
           "/MASTER.DIR; not there: a run creates it)\n"},
      {{"C:\\IN", "C:OUT", "C:\\MASTER.DIR", "46", "004"},
       "INPUTDIR    C:\\IN  (" + root + "/in)\nOUTPUTDIR   C:OUT  (" + root + "/out)\nREADMASTER  C:\\MASTER.DIR  (" + root +
           "/MASTER.DIR; not there: a run creates it)\n"},
      {{"in", "Q:\\OUT", "nowhere/master.dir", "46", "004"},
       "INPUTDIR    IN  (" + root + "/in)\nOUTPUTDIR   Q:\\OUT  (its drive has no mapping)\n"
       "READMASTER  NOWHERE/MASTER.DIR  (its directory is not there)\n"},
  };
  // One snapshot spans all the cases, which call the program directly because Run has fixed
  // directories and passes no environment.
  const std::string before = testing::TreeSnapshot(Root());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[1]);
    std::vector<std::string> arguments = c.arguments;
    arguments.insert(arguments.begin(), "--dry-run");
    testing::RunOptions options;
    options.workingDirectory = Root();
    // Only drive C gets a mapping, which is what makes Q: in the third case a drive without one.
    options.environment = {{"KOVALIX_DRIVE_C", root}};
    const std::string plan = testing::RunKovalix(arguments, options).standardOutput;
    // Compares just the start of the output, up to the READMASTER line. What follows differs from
    // case to case and is covered by other tests.
    EXPECT_EQ(plan.substr(0, kHeading.size() + c.header.size()), kHeading + c.header);
  }
  EXPECT_EQ(testing::TreeSnapshot(Root()), before);
}

TEST_F(DryRun, SaysWhatARunDoesWithACommandLineItCannotTake) {
  struct CommandCase {
    std::vector<std::string> arguments;
    std::string plan;
  };
  // The option word does not count as part of the command line, so an option alone, or one
  // followed by an empty argument, is blank. Two arguments are too few. 1E999 is beyond the range
  // of a double, and it is reported although a, b and c do not exist, since the command line is
  // judged before any file is opened.
  const CommandCase cases[] = {
      {{"-n"}, "The command line is blank: a run shows the usage text and does nothing.\n"},
      {{"--dry-run", ""}, "The command line is blank: a run shows the usage text and does nothing.\n"},
      {{"-n", "in", "out"}, "A run ends at once, before it opens any file:\nIllegal function call in command line\n"},
      {{"-n", "a", "b", "c", "1E999", "004"},
       "A run ends at once, before it opens any file:\nOverflow in command line\n"},
  };
  const std::string before = testing::TreeSnapshot(Root());
  for (const auto& c : cases) {
    // The cases have 1, 2, 3 and 6 arguments, so the count alone tells which one failed.
    SCOPED_TRACE(c.arguments.size());
    testing::RunOptions options;
    options.workingDirectory = Root();
    const auto run = testing::RunKovalix(c.arguments, options);
    // The heading is followed directly by the message, without the block of arguments that other
    // plans show.
    EXPECT_EQ(run.standardOutput, kHeading + c.plan);
    EXPECT_EQ(run.exitCode, 0);
  }
  EXPECT_EQ(testing::TreeSnapshot(Root()), before);
}

}  // namespace
}  // namespace kovalix
