#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/fatal_reports.h"
#include "driver/program_end.h"
#include "driver/run_error.h"
#include "tests/driver/console_recorder.h"

namespace kovalix {
namespace {

class RunEnd : public ::testing::Test {
 protected:
  void SetUp() override { ResetReports(); }
  void TearDown() override { ResetReports(); }
  testing::ConsoleRecorder console;
};

TEST_F(RunEnd, ArmedFatalReportNamesTheNumberAndTheFile) {
  struct Case {
    ActiveReport report;
    RunErrorNumber number;
    const char* text;
  };
  const Case cases[] = {
      {ActiveReport::ReadingReport, RunErrorNumber::FileNotFound,
       "Oops, Catastrophic Error!  Error # 53\r\n  In Reading The Files.Bbs File.\r\n  Program Aborted.\r\n"
       "[CURSOR 25,1]"},
      {ActiveReport::WritingReport, RunErrorNumber::IllegalFunctionCall,
       "Oops, Catastrophic Error!  Error # 5\r\n  In Writing To Master.Dir File.\r\n  Program Aborted.\r\n"
       "[CURSOR 25,1]"},
  };
  for (const auto& c : cases) {
    console.log.clear();
    ArmReport(c.report);
    AnswerRunError(RunError{c.number, "listing load"});
    EXPECT_EQ(console.log, c.text);
  }
}

TEST_F(RunEnd, WithNoReportArmedTheStandardErrorReportAnswers) {
  AnswerRunError(RunError{RunErrorNumber::PathFileAccessError, "closing files"});
  EXPECT_EQ(console.log, "\r\nPath/File access error in closing files\r\n");
}

TEST_F(RunEnd, StandardErrorReportGivesEachNumberItsText) {
  using enum RunErrorNumber;
  const std::pair<RunErrorNumber, const char*> cases[] = {
      {IllegalFunctionCall, "Illegal function call"},
      {Overflow, "Overflow"},
      {OutOfMemory, "Out of memory"},
      {SubscriptOutOfRange, "Subscript out of range"},
      {OutOfStringSpace, "Out of string space"},
      {FileNotFound, "File not found"},
      {FileAlreadyOpen, "File already open"},
      {DeviceIoError, "Device I/O error"},
      {DiskFull, "Disk full"},
      {BadFileName, "Bad file name"},
      {TooManyFiles, "Too many files"},
      {DeviceUnavailable, "Device unavailable"},
      {PermissionDenied, "Permission denied"},
      {DiskNotReady, "Disk not ready"},
      {DiskMediaError, "Disk-media error"},
      {PathFileAccessError, "Path/File access error"},
      {PathNotFound, "Path not found"},
  };
  for (const auto& [number, text] : cases) {
    SCOPED_TRACE(text);
    console.log.clear();
    StandardErrorReport(RunError{number, "listing load"});
    EXPECT_EQ(console.log, std::string("\r\n") + text + " in listing load\r\n");
  }
}

TEST_F(RunEnd, StandardErrorReportNamesEveryStep) {
  StandardErrorReport(RunError{RunErrorNumber::DiskMediaError, nullptr});
  EXPECT_EQ(console.log, "\r\nDisk-media error in import run\r\n");
}

// Memory that answers reclaim requests from a script of refusals.
class ScriptedMemory : public testing::ConsoleRecorder {
 public:
  std::expected<void, MemoryRefusal> ReclaimProgramMemory(std::uint32_t paragraphs) override {
    requests.push_back(paragraphs);
    if (refusals == 0) return {};
    --refusals;
    return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, 4096});
  }
  int refusals = 0;
  std::vector<std::uint32_t> requests;
};

TEST(NormalEnd, AsksForTheLargestBlockOfferedWhenTheWholeIsRefused) {
  ScriptedMemory memory;
  memory.refusals = 1;
  NormalEnd();
  EXPECT_EQ(memory.requests, (std::vector<std::uint32_t>{40000, 4096}));
  EXPECT_EQ(memory.log, "[CURSOR 25,1]");
}

TEST(NormalEnd, RefusedTwiceIsOutOfMemory) {
  ScriptedMemory memory;
  memory.refusals = 2;
  try {
    NormalEnd();
    ADD_FAILURE() << "no run error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, RunErrorNumber::OutOfMemory);
  }
  EXPECT_EQ(memory.log, "") << "the cursor stays where the run left it";
}

TEST(EndRun, GivesExitCodeZero) {
  testing::ConsoleRecorder console;
  EXPECT_EQ(EndRun(), 0);
  EXPECT_EQ(console.log, "");
}

}  // namespace
}  // namespace kovalix
