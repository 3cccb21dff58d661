#include "driver/fatal_reports.h"

#include <string>

#include "driver/console_control.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

ActiveReport activeReport = ActiveReport::None;

struct RunErrorEntry {
  RunErrorNumber number;
  std::string_view text;
};

constexpr RunErrorEntry kRunErrorTexts[] = {
    {RunErrorNumber::IllegalFunctionCall, "Illegal function call"},
    {RunErrorNumber::Overflow, "Overflow"},
    {RunErrorNumber::OutOfMemory, "Out of memory"},
    {RunErrorNumber::SubscriptOutOfRange, "Subscript out of range"},
    {RunErrorNumber::OutOfStringSpace, "Out of string space"},
    {RunErrorNumber::FileNotFound, "File not found"},
    {RunErrorNumber::FileAlreadyOpen, "File already open"},
    {RunErrorNumber::DeviceIoError, "Device I/O error"},
    {RunErrorNumber::DiskFull, "Disk full"},
    {RunErrorNumber::BadFileName, "Bad file name"},
    {RunErrorNumber::TooManyFiles, "Too many files"},
    {RunErrorNumber::DeviceUnavailable, "Device unavailable"},
    {RunErrorNumber::PermissionDenied, "Permission denied"},
    {RunErrorNumber::DiskNotReady, "Disk not ready"},
    {RunErrorNumber::DiskMediaError, "Disk-media error"},
    {RunErrorNumber::PathFileAccessError, "Path/File access error"},
    {RunErrorNumber::PathNotFound, "Path not found"},
};

// Words for a run error raised without naming its step.
constexpr const char* kUnnamedStep = "import run";

// The second line of each fatal report.
std::string_view FatalReportPlace(ActiveReport report) {
  return report == ActiveReport::ReadingReport ? "  In Reading The Files.Bbs File.\r\n"
                                               : "  In Writing To Master.Dir File.\r\n";
}

void WriteFatalReport(ActiveReport report, const RunError& error) {
  WriteConsoleText("Oops, Catastrophic Error!  Error # " + std::to_string(static_cast<int>(error.number)) + "\r\n");
  WriteConsoleText(std::string(FatalReportPlace(report)));
  WriteConsoleText("  Program Aborted.\r\n");
  PlaceCursor(25, 1);
}

}  // namespace

void ResetReports() { activeReport = ActiveReport::None; }

void ArmReport(ActiveReport report) { activeReport = report; }

std::string_view RunErrorText(RunErrorNumber number) {
  for (const auto& entry : kRunErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

void StandardErrorReport(const RunError& error) {
  const char* step = error.step != nullptr ? error.step : kUnnamedStep;
  WriteConsoleText("\r\n" + std::string(RunErrorText(error.number)) + " in " + step + "\r\n");
}

// Console output reports no failure, so a fatal report's own writing raises no run error.
void AnswerRunError(const RunError& error) {
  if (activeReport == ActiveReport::None) {
    StandardErrorReport(error);
  } else {
    WriteFatalReport(activeReport, error);
  }
}

}  // namespace kovalix
