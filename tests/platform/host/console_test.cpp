// The console on the host: what a run does when its standard output cannot take the text.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// A reader that has gone (`kovalix ... | head -c 10`) must not end the run half-way: files
// already moved would lose the master directory records still buffered, and FILES.BBS would
// never be rewritten.
TEST(HostConsole, AStandardOutputWithoutAReaderDoesNotEndTheRun) {
  const testing::ImportTree tree;
  const fs::path& in = tree.in;
  const fs::path& out = tree.out;
  WriteFileBytes(in / "a.zip", "A");
  WriteFileBytes(in / "b.zip", "B");
  WriteFileBytes(in / "files.bbs", "A.ZIP        FIRST\r\nB.ZIP        SECOND\r\nC.ZIP        NOT HERE\r\n");

  testing::RunOptions options;
  options.standardOutputUnread = true;
  const auto run = testing::RunKovalix(tree.Arguments(tree.master.string()), options);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(out / "A.ZIP"), "A");
  EXPECT_EQ(ReadFileBytes(out / "B.ZIP"), "B");
  EXPECT_FALSE(fs::exists(in / "a.zip"));
  EXPECT_EQ(ReadFileBytes(in / "files.bbs"), "C.ZIP        NOT HERE\r\n");
  const std::string master = ReadFileBytes(tree.master);
  EXPECT_EQ(master.size(), 2 * 82u);
  EXPECT_EQ(master.substr(0, 12), "A.ZIP       ");
  EXPECT_EQ(master.substr(82, 12), "B.ZIP       ");
}

// A job started with standard output and standard error closed: the files the run opens must not
// take their numbers and receive the console text.
TEST(HostConsole, ClosedStandardOutputsReceiveNothingOfTheFiles) {
  const testing::ImportTree tree;
  const fs::path& in = tree.in;
  const fs::path& out = tree.out;
  fs::create_directory(in / "dir.one");
  WriteFileBytes(in / "a.zip", "A");
  WriteFileBytes(in / "files.bbs", "DIR.ONE      NO COPY\r\nA.ZIP        FIRST\r\n");

  testing::RunOptions options;
  options.standardOutputsClosed = true;
  const auto run = testing::RunKovalix(tree.Arguments(tree.master.string()), options);

  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(ReadFileBytes(out / "A.ZIP"), "A");
  EXPECT_EQ(ReadFileBytes(in / "files.bbs"), "DIR.ONE      NO COPY\r\n");
  const std::string master = ReadFileBytes(tree.master);
  EXPECT_EQ(master.size(), 82u);
  EXPECT_EQ(master.substr(0, 12), "A.ZIP       ");
}

}  // namespace
}  // namespace kovalix
