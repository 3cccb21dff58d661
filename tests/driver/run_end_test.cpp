// The end of a run in process: the fatal and standard error reports as the console receives them,
// the memory taken back at the normal end, and EndRun with nothing open.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "driver/fatal_reports.h"
#include "driver/import_run.h"
#include "driver/program_end.h"
#include "driver/run_error.h"
#include "platform/host/services.h"
#include "tests/support/console_recorder.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/forwarding_services.h"

namespace kovalix {
namespace {

// host_ is declared before console because the recorder is built on host_.console, and members are
// initialised in order of declaration.
class RunEnd : public ::testing::Test {
 protected:
  HostDosServices host_;
  testing::ConsoleRecorder console{host_.console};
};

// ArmReport sets the armed variable, and AnswerRunError picks the report by it. The place "listing
// load" goes in with each error, but the expected text is built from the number alone:
// FileNotFound gives 53, IllegalFunctionCall gives 5. The cursor move must come after the report.
TEST_F(RunEnd, ArmedFatalReportNamesTheNumberAndTheFile) {
  struct Case {
    ActiveReport report;
    RunErrorNumber number;
    std::string text;
  };
  const Case cases[] = {
      {ActiveReport::ReadingReport, RunErrorNumber::FileNotFound, testing::ReadingReport(53) + "[CURSOR 25,1]"},
      {ActiveReport::WritingReport, RunErrorNumber::IllegalFunctionCall, testing::WritingReport(5) + "[CURSOR 25,1]"},
  };
  for (const auto& c : cases) {
    // The recorder keeps adding to one log, so it is emptied for each case; otherwise the second
    // comparison would also see the first report.
    console.log.clear();
    ActiveReport armed = ActiveReport::None;
    ArmReport(armed, c.report);
    AnswerRunError(console, armed, RunError{c.number, "listing load"});
    EXPECT_EQ(console.log, c.text);
  }
}

TEST_F(RunEnd, WithNoReportArmedTheStandardErrorReportAnswers) {
  // With None armed, the answer carries the error's text and the place where it arose.
  AnswerRunError(console, ActiveReport::None, RunError{RunErrorNumber::PathFileAccessError, "closing files"});
  EXPECT_EQ(console.log, testing::StandardErrorReport("Path/File access error", "closing files"));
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
    StandardErrorReport(console, RunError{number, "listing load"});
    EXPECT_EQ(console.log, testing::StandardErrorReport(text, "listing load"));
  }
}

// Memory that answers reclaim requests from a script of refusals.
class ScriptedMemory : public testing::ForwardingMemory {
 public:
  using ForwardingMemory::ForwardingMemory;

  // The request is recorded before the script decides, so refused requests are in the list too.
  // Each refusal uses up one count and offers 4096 paragraphs; at zero, requests are granted.
  MemoryStatus ReclaimProgramMemory(std::uint32_t paragraphs) override {
    requests.push_back(paragraphs);
    if (refusals == 0) return {};
    --refusals;
    return std::unexpected(MemoryRefusal{DosError::InsufficientMemory, 4096});
  }
  // Set this before calling NormalEnd; left at 0, the first request succeeds.
  int refusals = 0;
  std::vector<std::uint32_t> requests;
};

class NormalEndTest : public RunEnd {
 protected:
  ScriptedMemory memory{host_.memory};
  // Must come after memory, which its services are built with.
  ImportRun run{testing::WithMemory(testing::WithConsole(host_.Services(), console), memory)};
};

// The first request, for 40000 paragraphs, is refused with an offer of 4096; the second asks for
// exactly that and is granted. The cursor then moves to row 25.
TEST_F(NormalEndTest, AsksForTheLargestBlockOfferedWhenTheWholeIsRefused) {
  memory.refusals = 1;
  NormalEnd(run);
  EXPECT_EQ(memory.requests, (std::vector<std::uint32_t>{40000, 4096}));
  EXPECT_EQ(console.log, "[CURSOR 25,1]");
}

// A third request would be granted by this script, so the error shows that NormalEnd gives up
// after the second refusal.
TEST_F(NormalEndTest, RefusedTwiceIsOutOfMemory) {
  memory.refusals = 2;
  try {
    NormalEnd(run);
    ADD_FAILURE() << "no run error";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, RunErrorNumber::OutOfMemory);
  }
  EXPECT_EQ(console.log, "") << "the cursor stays where the run left it";
}

// An empty result from EndRun means that no run error arose while ending.
TEST_F(RunEnd, EndRunWithNothingOpenHasNothingToReport) {
  TextFileTable files(host_.files, host_.deviceErrors);
  EXPECT_FALSE(EndRun(console, files).has_value());
  EXPECT_EQ(console.log, "");
}

}  // namespace
}  // namespace kovalix
