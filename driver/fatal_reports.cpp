// The texts of the fatal reports and of the standard error report, and their writing as console
// messages.
#include "driver/fatal_reports.h"

#include <array>
#include <string>
#include <utility>

#include "driver/console_control.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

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

// A switch without a default: the compiler names any number left without its text.
std::string_view RunErrorText(RunErrorNumber number) {
  using enum RunErrorNumber;
  switch (number) {
    case IllegalFunctionCall: return "Illegal function call";
    case Overflow: return "Overflow";
    case OutOfMemory: return "Out of memory";
    case SubscriptOutOfRange: return "Subscript out of range";
    case OutOfStringSpace: return "Out of string space";
    case FileNotFound: return "File not found";
    case FileAlreadyOpen: return "File already open";
    case DeviceIoError: return "Device I/O error";
    case DiskFull: return "Disk full";
    case BadFileName: return "Bad file name";
    case TooManyFiles: return "Too many files";
    case DeviceUnavailable: return "Device unavailable";
    case PermissionDenied: return "Permission denied";
    case DiskNotReady: return "Disk not ready";
    case DiskMediaError: return "Disk-media error";
    case PathFileAccessError: return "Path/File access error";
    case PathNotFound: return "Path not found";
  }
  std::unreachable();
}

void StandardErrorReport(ConsoleServices& console, const RunError& error) {
  WriteConsoleText(console,
                   "\r\n" + std::string(RunErrorText(error.number)) + " in " + std::string(error.step) + "\r\n");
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
