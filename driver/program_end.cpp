#include "driver/program_end.h"

#include <cstdint>

#include "driver/console_control.h"
#include "driver/fatal_reports.h"
#include "driver/run_error.h"
#include "driver/text_files.h"
#include "platform/dos_services.h"

namespace kovalix {
namespace {

// 640,000 bytes, as much as the operating system can spare of it.
constexpr std::uint32_t kReclaimedParagraphs = 40000;

// Asks for the whole amount, then for the largest block offered; how much came back is not
// examined.
void ReclaimMemory() {
  const auto whole = Dos().ReclaimProgramMemory(kReclaimedParagraphs);
  if (whole) return;
  if (!Dos().ReclaimProgramMemory(whole.error().largestBlock)) {
    throw RunError{RunErrorNumber::OutOfMemory, "program end"};
  }
}

}  // namespace

void NormalEnd() {
  ReclaimMemory();
  PlaceCursor(25, 1);
}

// CloseEveryFile closes every file before it throws, so one failure report ends the closing.
int EndRun() {
  try {
    CloseEveryFile();
  } catch (const RunError& error) {
    StandardErrorReport(error);
  }
  return 0;
}

}  // namespace kovalix
