// The start-up through the real binary: the usage text for a blank command line, the banner alone
// for a complete run on an empty listing, and the report of a command line that is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::kBanner;
using testing::kUsage;
using testing::RunKovalix;

testing::RunOptions InDirectory(const std::filesystem::path& directory) {
  testing::RunOptions options;
  options.workingDirectory = directory;
  return options;
}

TEST(StartUp, BlankCommandLineShowsTheUsageText) {
  const std::vector<std::vector<std::string>> blankLines = {{}, {""}, {"   "}, {"", ""}};
  for (const auto& arguments : blankLines) {
    SCOPED_TRACE(arguments.size());
    const auto run = RunKovalix(arguments);
    EXPECT_EQ(run.standardOutput, kBanner + kUsage);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitCode, 0);
  }
}

// A complete run on an empty listing writes the banner and nothing else.
TEST(StartUp, FiveArgumentsRunToTheNormalEnd) {
  testing::TempDir tree;
  std::filesystem::create_directory(tree.path() / "IN");
  std::filesystem::create_directory(tree.path() / "OUT");
  testing::WriteFileBytes(tree.path() / "IN" / "FILES.BBS", "");

  const auto run = RunKovalix({"in", "out", "master.dir", "46", "004"}, InDirectory(tree.path()));
  EXPECT_EQ(run.standardOutput, kBanner);
  EXPECT_EQ(run.standardError, "");
  EXPECT_EQ(run.exitCode, 0);
}

struct ReportCase {
  const char* what;
  std::vector<std::string> arguments;
  const char* report;
};

TEST(StartUp, CommandLineFailuresEndWithTheStandardErrorReport) {
  const ReportCase cases[] = {
      {"one character", {"A"}, "\r\nIllegal function call in command line\r\n"},
      {"two characters", {"AB"}, "\r\nIllegal function call in command line\r\n"},
      {"four arguments", {"IN", "OUT", "M.DIR", "46"}, "\r\nIllegal function call in command line\r\n"},
      {"one-character last argument", {"A", "B", "C", "D", "4"}, "\r\nIllegal function call in command line\r\n"},
      {"DESCLEN too large", {"A", "B", "C", "1E999", "004"}, "\r\nOverflow in command line\r\n"},
      {"DESCLEN too large, lower case", {"a", "b", "c", "-1d999", "004"}, "\r\nOverflow in command line\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    testing::TempDir workingDirectory;
    const auto run = RunKovalix(c.arguments, InDirectory(workingDirectory.path()));
    EXPECT_EQ(run.standardOutput, kBanner + c.report);
    EXPECT_EQ(run.standardError, "");
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(std::filesystem::is_empty(workingDirectory.path())) << "a failed start-up touches no file";
  }
}

}  // namespace
}  // namespace kovalix
