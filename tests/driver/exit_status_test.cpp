// --exit-status through the real binary: the exit status of every kind of run end, and 0 for each
// of them without the option, as on DOS.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::WriteFileBytes;

// Drives the real binary over small import trees and compares its exit code with --exit-status and
// without. The rows pin 0 for a run that moved what it found, 1 for an entry left unmoved, 2 for
// refused arguments and 3 for a fatal report. The first test hands each row's setup function a new
// tree and runs what it returns. The other two compare snapshots of the tree, to show that refused
// runs and dry runs change nothing.
struct EndCase {
  const char* what;
  // Readies the tree and gives the arguments after the options.
  std::function<std::vector<std::string>(testing::ImportTree&)> ready;
  int withOption;
  int without;
};

// Rows that call tree.Arguments directly leave the listing unwritten, which is how the fatal
// report before any move comes about.
std::vector<std::string> Listed(testing::ImportTree& tree, const std::string& listing) {
  WriteFileBytes(tree.Listing(), listing);
  return tree.Arguments(tree.master.string());
}

TEST(ExitStatus, TellsHowTheRunEnded) {
  const EndCase cases[] = {
      {"every entry moved or copied over",
       [](testing::ImportTree& tree) {
         WriteFileBytes(tree.in / "a.zip", "a");
         WriteFileBytes(tree.in / "b.zip", "b");
         WriteFileBytes(tree.out / "b.zip", "older b");
         // GONE.ZIP has no file on either side and still leaves the status at 0, unlike OLD.ZIP in
         // the row that ends with 1.
         return Listed(tree, "A.ZIP        One\r\nB.ZIP        Two\r\nGONE.ZIP     In neither directory\r\n");
       },
       0, 0},
      {"nothing listed", [](testing::ImportTree& tree) { return Listed(tree, ""); }, 0, 0},
      {"an entry found in OUTPUTDIR only",
       [](testing::ImportTree& tree) {
         WriteFileBytes(tree.in / "a.zip", "a");
         WriteFileBytes(tree.out / "old.zip", "old");
         return Listed(tree, "A.ZIP        One\r\nOLD.ZIP      Moved before\r\n");
       },
       1, 0},
      {"a copy that fails",
       [](testing::ImportTree& tree) {
         // The link leads to a device that never runs out of data, so the name is found but its
         // copy has to fail. That counts as 1, not as the fatal 3.
         fs::create_symlink("/dev/zero", tree.in / "zero.zip");
         return Listed(tree, "ZERO.ZIP     A link\r\n");
       },
       1, 0},
      {"a fatal report before any move", [](testing::ImportTree& tree) { return tree.Arguments(tree.master.string()); },
       3, 0},
      {"a fatal report after a move",
       [](testing::ImportTree& tree) {
         WriteFileBytes(tree.in / "a.zip", "a");
         WriteFileBytes(tree.in / "ro.zip", "ro");
         // A.ZIP is listed first and moves; then the delete of this read-only source ends the run.
         fs::permissions(tree.in / "ro.zip", fs::perms::owner_read);
         return Listed(tree, "A.ZIP        One\r\nRO.ZIP       Read-only\r\n");
       },
       3, 0},
      {"a blank command line", [](testing::ImportTree&) { return std::vector<std::string>{}; }, 2, 0},
      {"too few arguments", [](testing::ImportTree& tree) { return std::vector<std::string>{tree.in.string()}; }, 2, 0},
      {"a DESCLEN too large", [](testing::ImportTree& tree) { return tree.Arguments(tree.master.string(), "1E999"); }, 2,
       0},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.what);
    for (const bool option : {true, false}) {
      // A run moves files and rewrites the listing, so the second round would find A.ZIP gone if
      // both shared a tree.
      testing::ImportTree tree;
      std::vector<std::string> arguments = c.ready(tree);
      // On the blank command line this leaves the option as the only argument, and the run must
      // still end with 2.
      if (option) arguments.insert(arguments.begin(), "--exit-status");
      EXPECT_EQ(testing::RunKovalix(arguments).exitCode, option ? c.withOption : c.without) << "option " << option;
    }
  }
}

// Refused before the run begins, with or without the option: nothing is read or written.
TEST(ExitStatus, AnUnknownOptionAndALogThatCannotBeOpenedAreUsageErrors) {
  testing::ImportTree tree;
  WriteFileBytes(tree.Listing(), "A.ZIP        One\r\n");
  WriteFileBytes(tree.in / "a.zip", "a");
  // One tree serves all four runs, since each must be refused before it touches anything.
  const std::string before = testing::TreeSnapshot(tree.root.path());
  const std::string noLog = (tree.root.path() / "no-such-directory" / "kovalix.log").string();
  for (const bool option : {true, false}) {
    SCOPED_TRACE(option);
    std::vector<std::string> unknown{"--bogus"};
    std::vector<std::string> badLog{"--log", noLog};
    // Pointers, so that the loop extends the two vectors themselves and not copies of them.
    for (std::vector<std::string>* arguments : {&unknown, &badLog}) {
      if (option) arguments->insert(arguments->begin(), "--exit-status");
      for (const std::string& argument : tree.Arguments(tree.master.string())) arguments->push_back(argument);
    }
    const auto refused = testing::RunKovalix(unknown);
    // Expected in both rounds, whereas too few arguments give 2 only with the option.
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.standardError, "kovalix: unknown option '--bogus'; try 'kovalix --help'\n");
    const auto unlogged = testing::RunKovalix(badLog);
    EXPECT_EQ(unlogged.exitCode, 2);
    EXPECT_EQ(unlogged.standardOutput, "");
    EXPECT_EQ(unlogged.standardError, "kovalix: cannot open the log '" + noLog + "': No such file or directory\n");
  }
  EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), before);
  EXPECT_FALSE(fs::exists(tree.master));
}

// A dry run ends with the status of the run it plans, and leaves the log alone as it does every
// other file.
TEST(ExitStatus, ADryRunEndsWithTheStatusOfTheRunItPlans) {
  // All rows share the same files and differ only in the listing, so ro.zip matters only where it
  // is listed.
  struct PlanCase {
    const char* what;
    std::string listing;  // no FILES.BBS at all when empty
    int status;
  };
  const PlanCase cases[] = {
      {"every entry moved", "A.ZIP        One\r\n", 0},
      {"an entry found in OUTPUTDIR only", "A.ZIP        One\r\nOLD.ZIP      Moved before\r\n", 1},
      {"the delete of a read-only source refused", "RO.ZIP       Read-only\r\n", 3},
      {"no listing", "", 3},
  };
  for (const PlanCase& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ImportTree tree;
    WriteFileBytes(tree.in / "a.zip", "a");
    WriteFileBytes(tree.out / "old.zip", "old");
    WriteFileBytes(tree.in / "ro.zip", "ro");
    fs::permissions(tree.in / "ro.zip", fs::perms::owner_read);
    if (!c.listing.empty()) WriteFileBytes(tree.Listing(), c.listing);
    // Taken before any log exists under the root, so a dry run that created kovalix.log would fail
    // the comparison below.
    const std::string before = testing::TreeSnapshot(tree.root.path());
    std::vector<std::string> arguments{"--dry-run", "--exit-status", "--keep-lines", "--log",
                                       (tree.root.path() / "kovalix.log").string()};
    for (const std::string& argument : tree.Arguments(tree.master.string())) arguments.push_back(argument);
    EXPECT_EQ(testing::RunKovalix(arguments).exitCode, c.status);
    // Index 1 is --exit-status, so the order of the list above matters. The tree can be used again
    // because the first dry run left it unchanged.
    arguments.erase(arguments.begin() + 1);
    EXPECT_EQ(testing::RunKovalix(arguments).exitCode, 0) << "without --exit-status";
    EXPECT_EQ(testing::TreeSnapshot(tree.root.path()), before);
  }
  testing::ImportTree tree;
  // Planning does not soften usage errors: they end with 2 here as in a real run.
  EXPECT_EQ(testing::RunKovalix({"--dry-run", "--exit-status"}).exitCode, 2) << "a blank command line";
  EXPECT_EQ(testing::RunKovalix({"-n", "--exit-status", tree.in.string()}).exitCode, 2) << "too few arguments";
}

}  // namespace
}  // namespace kovalix
