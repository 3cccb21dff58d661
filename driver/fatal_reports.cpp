#include "driver/fatal_reports.h"

#include <array>
#include <string>

#include "driver/console_control.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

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

// The second line of each fatal report.
std::string_view FatalReportPlace(ActiveReport report) {
  return report == ActiveReport::ReadingReport ? "  In Reading The Files.Bbs File.\r\n"
                                               : "  In Writing To Master.Dir File.\r\n";
}

// Each line is one console message.
void WriteFatalReport(ConsoleServices& console, ActiveReport report, const RunError& error) {
  for (const std::string& line : FatalReportLines(report, error.number)) WriteConsoleText(console, line);
  PlaceCursor(console, 25, 1);
}

}  // namespace

std::array<std::string, 3> FatalReportLines(ActiveReport report, RunErrorNumber number) {
  return {"Oops, Catastrophic Error!  Error # " + std::to_string(static_cast<int>(number)) + "\r\n",
          std::string(FatalReportPlace(report)), "  Program Aborted.\r\n"};
}

void ArmReport(ActiveReport& slot, ActiveReport report) { slot = report; }

std::string_view RunErrorText(RunErrorNumber number) {
  for (const auto& entry : kRunErrorTexts) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

void StandardErrorReport(ConsoleServices& console, const RunError& error) {
  WriteConsoleText(console, "\r\n" + std::string(RunErrorText(error.number)) + " in " + error.step + "\r\n");
}

// Console output reports no failure, so a fatal report's own writing raises no run error.
void AnswerRunError(ConsoleServices& console, ActiveReport armed, const RunError& error) {
  if (armed == ActiveReport::None) {
    StandardErrorReport(console, error);
  } else {
    WriteFatalReport(console, armed, error);
  }
}

}  // namespace kovalix
