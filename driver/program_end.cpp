// The end of a run: the program's memory taken back and every file closed, a failure in closing
// answered with the standard error report.
#include "driver/program_end.h"

#include <cstdint>

#include "driver/console_control.h"
#include "driver/fatal_reports.h"
#include "driver/run_error.h"

namespace kovalix {
namespace {

// 640,000 bytes, as much as the operating system can spare of it.
constexpr std::uint32_t kReclaimedParagraphs = 40000;

// Asks for the whole amount, then for the largest block offered; how much came back is not
// examined.
void ReclaimMemory(MemoryServices& memory) {
  const auto whole = memory.ReclaimProgramMemory(kReclaimedParagraphs);
  if (whole) return;
  if (!memory.ReclaimProgramMemory(whole.error().largestBlock)) {
    throw RunError{RunErrorNumber::OutOfMemory, "program end"};
  }
}

}  // namespace

void NormalEnd(ImportRun& run) {
  ReclaimMemory(run.dos.memory);
  PlaceCursor(run.dos.console, 25, 1);
}

// CloseEveryFile closes every file before it throws, so one failure report ends the closing.
std::optional<RunError> EndRun(ConsoleServices& console, TextFileTable& files) {
  try {
    CloseEveryFile(files);
  } catch (const RunError& error) {
    StandardErrorReport(console, error);
    return error;
  }
  return std::nullopt;
}

}  // namespace kovalix
