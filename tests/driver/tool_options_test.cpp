// The options of the Linux tool: read only from the leading arguments, answered without a run,
// and never part of the DOS command line.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "driver/tool_options.h"
#include "driver/tool_texts.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

using testing::RunKovalix;

// firstDosArgument is an index into argv, where the program's name is 0; with no DOS argument it
// equals the argument count, 1 for a bare call. When unknown is set the reading fails, and the
// other expectations, the 0 included, are not looked at.
struct ReadingCase {
  std::vector<const char*> arguments;  // after the program's name
  bool help;
  bool version;
  bool dryRun;
  int firstDosArgument;
  std::optional<std::string> unknown;
};

// Reading stops at the first word that is no option. A "--" is itself used up, so "--dry-run --
// --dry-run" gives index 3, the second --dry-run being DOS text. One dash with something other
// than a single known letter, such as -x, -hV or a lone dash, begins the DOS arguments, while an
// unknown word with two dashes is an error. Case counts, and --help takes no value.
TEST(ToolOptions, AreReadFromTheLeadingArgumentsOnly) {
  const ReadingCase cases[] = {
      {{}, false, false, false, 1, {}},
      {{"IN", "OUT", "M.DIR", "46", "004"}, false, false, false, 1, {}},
      {{"--help"}, true, false, false, 2, {}},
      {{"-h"}, true, false, false, 2, {}},
      {{"--version", "-V"}, false, true, false, 3, {}},
      {{"-V", "--help", "IN"}, true, true, false, 3, {}},
      {{"-n", "IN"}, false, false, true, 2, {}},
      {{"--dry-run", "--", "--dry-run"}, false, false, true, 3, {}},
      {{"--", "--help"}, false, false, false, 2, {}},
      {{"--help", "--", "-h"}, true, false, false, 3, {}},
      {{"IN", "--", "--help"}, false, false, false, 1, {}},
      {{"-x", "--bogus"}, false, false, false, 1, {}},
      {{"-hV"}, false, false, false, 1, {}},
      {{"-"}, false, false, false, 1, {}},
      {{"--bogus", "--help"}, false, false, false, 0, "--bogus"},
      {{"--help", "--help=all"}, false, false, false, 0, "--help=all"},
      {{"--HELP"}, false, false, false, 0, "--HELP"},
      {{"---help"}, false, false, false, 0, "---help"},
  };
  for (const auto& c : cases) {
    // The program's name is put in front so that the indexes in the table match a real command
    // line.
    std::vector<const char*> argv{"kovalix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    // Each argument is put in brackets, so the message of a failed case shows where one ends and
    // the next begins, and an empty list gives an empty trace.
    std::ostringstream trace;
    for (const char* argument : c.arguments) trace << '[' << argument << ']';
    SCOPED_TRACE(trace.str());
    const auto reading = ReadToolOptions(static_cast<int>(argv.size()), argv.data());
    // A refused reading holds no options, so the case ends here; going on would ask for a value
    // that is not there.
    if (c.unknown) {
      ASSERT_FALSE(reading.has_value());
      EXPECT_EQ(reading.error().argument, *c.unknown);
      continue;
    }
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->options.help, c.help);
    EXPECT_EQ(reading->options.version, c.version);
    EXPECT_EQ(reading->options.dryRun, c.dryRun);
    EXPECT_EQ(reading->firstDosArgument, c.firstDosArgument);
  }
}

// --sync has no short form: "-s" is a DOS argument like any other that begins with one dash.
TEST(ToolOptions, SyncIsReadInItsLongFormOnly) {
  // The two options take indexes 1 and 2, which leaves IN at 3. With -s the reading stops at once,
  // at index 1, and sync stays off.
  const char* synced[] = {"kovalix", "--sync", "--dry-run", "IN"};
  const auto both = ReadToolOptions(4, synced);
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(both->options.sync);
  EXPECT_TRUE(both->options.dryRun);
  EXPECT_EQ(both->firstDosArgument, 3);
  const char* shortForm[] = {"kovalix", "-s", "IN"};
  const auto dos = ReadToolOptions(3, shortForm);
  ASSERT_TRUE(dos.has_value());
  EXPECT_FALSE(dos->options.sync);
  EXPECT_EQ(dos->firstDosArgument, 1);
}

// The word after --log is taken as the file name whatever it looks like, so --exit-status can be
// one and is then not read as an option. A repeated --log replaces the earlier file. "--log="
// gives an empty name, which is not the same as no log: only a command line without the option
// leaves logFile unset.
TEST(ToolOptions, TheLogTakesItsFileFromTheNextArgumentOrAfterAnEqualsSign) {
  struct ValueCase {
    std::vector<const char*> arguments;  // after the program's name
    std::optional<std::string> logFile;
    int firstDosArgument;
  };
  const ValueCase cases[] = {
      {{"--log", "run.log", "IN"}, "run.log", 3},
      {{"--log=run.log", "IN"}, "run.log", 2},
      {{"--log", "--exit-status", "IN"}, "--exit-status", 3},
      {{"--log", "a.log", "--log", "b.log"}, "b.log", 5},
      {{"--log="}, "", 2},
      {{"--", "--log", "run.log"}, std::nullopt, 2},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv{"kovalix"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const auto reading = ReadToolOptions(static_cast<int>(argv.size()), argv.data());
    ASSERT_TRUE(reading.has_value());
    EXPECT_EQ(reading->options.logFile, c.logFile);
    EXPECT_EQ(reading->firstDosArgument, c.firstDosArgument);
  }
  // These two are plain switches and use up no further word, so both are on and no log file is set
  // by them.
  const char* flags[] = {"kovalix", "--keep-lines", "--exit-status", "IN"};
  const auto both = ReadToolOptions(4, flags);
  ASSERT_TRUE(both.has_value());
  EXPECT_TRUE(both->options.keepLines);
  EXPECT_TRUE(both->options.exitStatus);
  EXPECT_FALSE(both->options.logFile.has_value());

  // Here --log is the last word and has nothing to take. The whole program is run, to check the
  // message and status 2 as a user sees them, not just the reading.
  const auto missing = RunKovalix({"--exit-status", "--log"});
  EXPECT_EQ(missing.exitCode, 2);
  EXPECT_EQ(missing.standardError, "kovalix: option '--log' needs its FILE; try 'kovalix --help'\n");
  // A value given to a switch makes the whole word unknown, and the message quotes it with its
  // "=yes" or "=1", not just the option's name.
  for (const char* flag : {"--keep-lines=yes", "--exit-status=1"}) {
    const auto valued = RunKovalix({flag});
    EXPECT_EQ(valued.exitCode, 2);
    EXPECT_EQ(valued.standardError, "kovalix: unknown option '" + std::string(flag) + "'; try 'kovalix --help'\n");
  }
}

// --wait takes seconds with a decimal point or without, to the nanosecond; anything else is a
// usage error that names the value.
TEST(ToolOptions, WaitTakesSecondsWithFractions) {
  using std::chrono::nanoseconds;
  // Digits after the ninth decimal are cut off, not rounded: 1.0000000019 gives 1,000,000,001 ns,
  // where rounding would give 002 at the end. Either side of the point may be empty, but not both.
  // Signs, exponents, commas and leading blanks are refused, and so is 1000000000, one more than
  // the largest value accepted here.
  const struct {
    const char* value;
    std::optional<nanoseconds> wait;  // none: refused
  } cases[] = {
      {"5", std::chrono::seconds(5)},
      {"0", nanoseconds(0)},
      {"0.5", std::chrono::milliseconds(500)},
      {".25", std::chrono::milliseconds(250)},
      {"2.", std::chrono::seconds(2)},
      {"1.0000000019", nanoseconds(1'000'000'001)},
      {"999999999", std::chrono::seconds(999'999'999)},
      {"", std::nullopt},
      {".", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1e3", std::nullopt},
      {"1,5", std::nullopt},
      {" 5", std::nullopt},
      {"1000000000", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    // The argument list below keeps only a pointer into this string, so it must live as long as
    // both readings.
    const std::string attached = std::string("--wait=") + c.value;
    // Both spellings must read alike. IN is the last word in each, so the first DOS argument is
    // the list's size less one: 3 with the value as a word of its own, 2 with it attached.
    for (const std::vector<const char*>& argv : {std::vector<const char*>{"kovalix", "--wait", c.value, "IN"},
                                                 std::vector<const char*>{"kovalix", attached.c_str(), "IN"}}) {
      const auto reading = ReadToolOptions(static_cast<int>(argv.size()), argv.data());
      ASSERT_EQ(reading.has_value(), c.wait.has_value());
      if (c.wait) {
        EXPECT_EQ(reading->options.wait, c.wait);
        EXPECT_EQ(reading->firstDosArgument, static_cast<int>(argv.size()) - 1);
      } else {
        // The kind tells a known option with a bad value from an unknown option; the program's
        // message for it names both the option and the value.
        EXPECT_EQ(reading.error().kind, ToolOptionsError::Kind::ValueRefused);
      }
    }
  }
  // The rest of the command line is complete, so the refused value alone stops the run. Nothing
  // goes to standard output, not even the banner.
  const auto refused = RunKovalix({"--wait", "soon", "IN", "OUT", "M.DIR", "46", "004"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_EQ(refused.standardOutput, "");
  EXPECT_EQ(refused.standardError, "kovalix: option '--wait' cannot take 'soon' as its SECONDS; try 'kovalix --help'\n");
}

// The help, line by line as a sysop reads it: a new option adds its line here.
TEST(ToolOptions, HelpShowsTheLinuxUsageOnStandardOutput) {
  // The text is compared byte for byte, so a reworded or added line in the program has to be made
  // here as well. The exit statuses it promises are a contract with scripts that other tests in
  // this suite rely on: 0 without options, 2 for usage errors.
  const std::string help =
      "Usage: kovalix [OPTION]... INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\n"
      "Import the files that FILES.BBS in INPUTDIR lists: move each one found to\n"
      "OUTPUTDIR, append a line for it to the master directory file READMASTER, and\n"
      "rewrite FILES.BBS with the entries that were not moved.\n"
      "\n"
      "The arguments are read as the DOS program read them: joined with one blank\n"
      "each, upper-cased and split again at single blanks.\n"
      "  INPUTDIR     directory that holds FILES.BBS and the files to import\n"
      "  OUTPUTDIR    directory the files are moved to\n"
      "  READMASTER   master directory file; created when missing\n"
      "  DESCLEN      description width in the master directory file, 40 to 46\n"
      "  FILEAREA     file area code: the last three characters of the command line\n"
      "\n"
      "Options, only before the arguments (\"--\" ends them):\n"
      "  -h, --help            show this help and exit\n"
      "  -n, --dry-run         show what a run would do, and change nothing\n"
      "      --sync            make each move durable before its source is deleted\n"
      "      --keep-lines      keep every line of FILES.BBS but the moved entries'\n"
      "      --exit-status     end with a status that tells how the run went\n"
      "      --log FILE        append a line with the time for each event to FILE\n"
      "      --wait SECONDS    wait up to SECONDS for a run that holds the directories\n"
      "      --settle SECONDS  take only sources unchanged for SECONDS\n"
      "      --journal FILE    journal each step in FILE, to finish a stopped run\n"
      "      --undo FILE       take back the last run in the journal FILE\n"
      "  -V, --version         show the version and exit\n"
      "\n"
      "A path that begins with a drive letter, X:, is looked up under the host\n"
      "directory named by the environment variable KOVALIX_DRIVE_X. Quote the\n"
      "backslashes of DOS paths in a POSIX shell:\n"
      "  KOVALIX_DRIVE_C=/srv/bbs \\\n"
      "    kovalix 'C:\\TICTEMP' 'C:\\FILE' 'C:\\MSTRDIR\\MASTER.DIR' 46 004\n"
      "\n"
      "Without options a run is the DOS program's, byte for byte. The exit status is\n"
      "0 for every run, whatever its console says, and 2 for an unknown option, an\n"
      "option without a value it takes, an option after the arguments, or a log or\n"
      "a journal that cannot be opened or is one of the run's files. With\n"
      "--exit-status it tells how the run went:\n"
      "  0  every entry found in INPUTDIR or OUTPUTDIR was moved or copied\n"
      "  1  the run ended normally, but an entry was not (not found, not copied)\n"
      "  2  no command line, or one the run cannot take (the usage errors)\n"
      "  3  a fatal error report ended the run\n"
      "Manual page: man kovalix (in the source tree: man -l docs/kovalix.1).\n";
  for (const char* option : {"--help", "-h"}) {
    SCOPED_TRACE(option);
    const auto run = RunKovalix({option});
    EXPECT_EQ(run.standardOutput, help);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitCode, 0);
  }
  // Each line must fit in 79 columns, so that an 80-column terminal shows it without wrapping. The
  // check runs on the expected text, which the program's output has just been compared with.
  std::istringstream lines(help);
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

TEST(ToolOptions, VersionShowsNameVersionAndLicence) {
  for (const char* option : {"--version", "-V"}) {
    SCOPED_TRACE(option);
    const auto run = RunKovalix({option});
    // KOVALIX_VERSION has to be a string literal, since the compiler joins it to the literals on
    // both sides. The test takes the version from the build, so a new version needs no change
    // here.
    EXPECT_EQ(run.standardOutput, "kovalix " KOVALIX_VERSION
                                  "\n"
                                  "Copyright (C) 2026 The Kovalix developers\n"
                                  "License MIT: <https://opensource.org/licenses/MIT>\n");
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

// Every option of the table is described in the manual page's OPTIONS section and in the README.
TEST(ToolOptions, EveryOptionIsDocumented) {
  // The documents are read from the source tree the test was built from, so an option added to the
  // table fails here until both of them describe it.
  const std::string page = testing::ReadFileBytes(KOVALIX_SOURCE_DIR "/docs/kovalix.1");
  const std::size_t optionsStart = page.find(".SH OPTIONS\n");
  // This has to stop the test: the position is used as the start of substr below, which throws
  // when it lies past the end of the page.
  ASSERT_NE(optionsStart, std::string::npos);
  // The search for the next section starts one character further on, or it would find the OPTIONS
  // heading itself. If no section follows, the length comes out larger than what is left, and
  // substr takes the text up to the end of the page.
  const std::string options = page.substr(optionsStart, page.find(".SH ", optionsStart + 1) - optionsStart);
  const std::string readme = testing::ReadFileBytes(KOVALIX_SOURCE_DIR "/README.md");
  for (const ToolOptionWord& word : ToolOptionWords()) {
    SCOPED_TRACE(word.longForm);
    // roff writes each dash of an option as \-.
    std::string roff;
    // For --dry-run this gives \-\-dry\-run: the dash inside the word is escaped too, not just the
    // two in front.
    for (const char c : word.longForm) roff += c == '-' ? std::string("\\-") : std::string(1, c);
    // An option with a value has its own form in both documents. For --log the page must have the
    // line .BI \-\-log " FILE", and the README a table cell with --log FILE. Each pattern runs to
    // the end of the line or cell, so a longer option name cannot satisfy it.
    if (!word.valueName.empty()) {
      const std::string value(word.valueName);
      EXPECT_NE(options.find(".BI " + roff + " \" " + value + "\"\n"), std::string::npos);
      EXPECT_NE(readme.find("| `" + std::string(word.longForm) + " " + value + "` |"), std::string::npos);
      continue;
    }
    // A zero character marks an option without a short form, such as --sync; it is documented by
    // its long form alone.
    if (word.shortForm == '\0') {
      EXPECT_NE(options.find(".B " + roff + "\n"), std::string::npos);
      EXPECT_NE(readme.find("| `" + std::string(word.longForm) + "` |"), std::string::npos);
      continue;
    }
    const std::string shortRoff = std::string("\\-") + word.shortForm;
    // With both forms, the page's line for --dry-run reads .BR \-n ", " \-\-dry\-run and the
    // README's cell has the two in the same order, short form first.
    EXPECT_NE(options.find(".BR " + shortRoff + " \", \" " + roff + "\n"), std::string::npos);
    EXPECT_NE(readme.find("| `-" + std::string(1, word.shortForm) + "`, `" + std::string(word.longForm) + "` |"),
              std::string::npos);
  }
}

// A run the unknown option would have started: the tree, the master file's absence included, is
// exactly as it was.
TEST(ToolOptions, AnUnknownOptionIsAUsageErrorThatTouchesNothing) {
  // The tree holds a listing and the file it names, so a run that did start would move A.ZIP,
  // rewrite the listing and create the master file. Each of these would show in the snapshot.
  testing::ImportTree tree;
  testing::WriteFileBytes(tree.Listing(), "A.ZIP        An upload\r\n");
  testing::WriteFileBytes(tree.in / "A.ZIP", "zip");
  const std::string before = testing::TreeSnapshot(tree.root.path());

  // An abbreviation, a value on a switch and upper case are all unknown: --dry is not completed to
  // --dry-run.
  for (const char* option : {"--dry", "--help=x", "--DRY-RUN"}) {
    SCOPED_TRACE(option);
    // --version comes first and is valid, but the unknown word after it wins: standard output
    // stays empty, so the options are all read before one is answered.
    const auto run = RunKovalix({"--version", option, tree.in.string(), tree.out.string(), tree.master.string(), "46", "004"});
    EXPECT_EQ(run.standardOutput, "");
    EXPECT_EQ(run.standardError, "kovalix: unknown option '" + std::string(option) + "'; try 'kovalix --help'\n");
    EXPECT_EQ(run.exitCode, 2);
  }
  EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), before);
  EXPECT_FALSE(std::filesystem::exists(tree.master));
}

// After "--" every word is DOS command-line text, and so is a word after the first DOS argument
// that is no option of the tool's.
TEST(ToolOptions, WordsAfterTheOptionsAreDosText) {
  testing::TempDir directory;
  testing::RunOptions here;
  // The runs work in an empty directory, so the relative INPUTDIR A is certain not to exist and
  // each full command line ends in the same report, without touching any file.
  here.workingDirectory = directory.path();
  struct DosCase {
    std::vector<std::string> arguments;
    std::string output;
  };
  // An empty DOS command line shows the usage, and a single word is too little for a run and ends
  // in an error report. With --bogus last, FILEAREA is GUS, the last three characters after
  // upper-casing. --bogus and --help=x are let through here because they follow a DOS argument and
  // are not options of the tool; in front they would be usage errors.
  const DosCase cases[] = {
      {{"--"}, testing::kBanner + testing::kUsage},
      {{"--", "--help"}, testing::kBanner + testing::StandardErrorReport("Illegal function call", "command line")},
      {{"-x"}, testing::kBanner + testing::StandardErrorReport("Illegal function call", "command line")},
      // FILEAREA "ELP", DESCLEN "D": a run on INPUTDIR A, which does not exist.
      {{"--", "a", "b", "c", "d", "--help"}, testing::kBanner + testing::ReadingReport(76)},
      {{"a", "b", "--", "c", "d", "--help"}, testing::kBanner + testing::ReadingReport(76)},
      {{"a", "b", "c", "d", "--bogus"}, testing::kBanner + testing::ReadingReport(76)},
      {{"a", "b", "c", "d", "-x", "--help=x"}, testing::kBanner + testing::ReadingReport(76)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments.back());
    const auto run = RunKovalix(c.arguments, here);
    EXPECT_EQ(run.standardOutput, c.output);
    EXPECT_EQ(run.standardError, "");
    // Without --exit-status the program ends with 0 even after an error report, and the report
    // itself is on standard output, as the DOS program's console text.
    EXPECT_EQ(run.exitCode, 0);
  }
}

// A word after the first DOS argument that is one of the tool's options, in any of its spellings,
// is a slip: a usage error that touches nothing, not a file area.
TEST(ToolOptions, AnOptionAfterTheArgumentsIsAUsageError) {
  testing::ImportTree tree;
  testing::WriteFileBytes(tree.Listing(), "A.ZIP        An upload\r\n");
  testing::WriteFileBytes(tree.in / "A.ZIP", "zip");
  const std::string before = testing::TreeSnapshot(tree.root.path());
  const std::vector<std::string> arguments = tree.Arguments(tree.master.string());
  // The list has long and short forms, with and without a value. --log as the last word has no
  // file to take, but the message is still the one about its place, so the position is what gets
  // reported and not the missing value.
  for (const char* option : {"--exit-status", "--help", "-h", "-n", "-V", "--log", "--log=run.log", "--wait=5"}) {
    // Position 1 is directly after INPUTDIR, the earliest place that counts as late, and the
    // list's size puts the option behind the last argument. At 0 it would be a leading option and
    // valid.
    for (const std::size_t at : {std::size_t{1}, arguments.size()}) {
      SCOPED_TRACE(std::string(option) + " at " + std::to_string(at));
      // A fresh copy for each run, so that one inserted option does not stay in the command line
      // of the next.
      std::vector<std::string> slipped = arguments;
      slipped.insert(slipped.begin() + static_cast<std::ptrdiff_t>(at), option);
      const auto run = RunKovalix(slipped);
      EXPECT_EQ(run.standardOutput, "");
      EXPECT_EQ(run.standardError, "kovalix: option '" + std::string(option) +
                                       "' after the arguments: options go before INPUTDIR; try 'kovalix --help'\n");
      EXPECT_EQ(run.exitCode, 2);
    }
  }
  // Compared once after all the runs: a change made by any one of them would still be there, as
  // nothing restores the tree in between.
  EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), before);
  EXPECT_FALSE(std::filesystem::exists(tree.master));
}

}  // namespace
}  // namespace kovalix
