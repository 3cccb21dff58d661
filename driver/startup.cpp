// The start-up as on DOS: memory handed back for the copy's buffer, the screen cleared, the banner,
// then the command line read, or the usage text shown for a blank one.
#include "driver/startup.h"

#include "driver/command_line.h"
#include "driver/console_control.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

// 65,536 bytes: the memory the buffered copy later takes its transfer buffer from.
constexpr std::uint32_t kReleasedParagraphs = 4096;

// Whether the operating system took the memory is not examined.
void ReleaseMemory(MemoryServices& memory) { memory.ReleaseProgramMemory(kReleasedParagraphs); }

void ShowBanner(ConsoleServices& console) {
  WriteConsoleText(console, "Kovalix  Version 1.2\r\n");
  WriteConsoleText(console, "Copyright (C) 2026 The Kovalix developers\r\n");
  WriteConsoleText(console, "Distributed under the MIT License\r\n\r\n");
  WriteConsoleText(console, "Import Opus/Fido Files.Bbs Listing Into A RBBS System Master.Dir Type File\r\n\r\n");
}

void ShowUsage(ConsoleServices& console) {
  SoundBell(console);
  WriteConsoleText(console, "Command Line Blank!  I Can't Read Your Mind.....\r\n\r\n");
  WriteConsoleText(console, "Use Format Of:  KOVALIX INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\r\n");
  WriteConsoleText(console, "Example:        KOVALIX C:\\TICTEMP C:\\FILE C:\\MSTRDIR\\MASTER.DIR 46 004\r\n\r\n\r\n");
  PlaceCursor(console, 20, 1);
}

}  // namespace

StartUpOutcome StartUp(ImportRun& run, std::string_view commandTail) {
  ReleaseMemory(run.dos.memory);
  ClearScreen(run.dos.console);
  ShowBanner(run.dos.console);
  const std::string commandText = CommandText(commandTail);
  if (commandText.empty()) {
    ShowUsage(run.dos.console);
    return StartUpOutcome::UsageShown;
  }
  run.arguments = ReadRunArguments(commandText);
  return StartUpOutcome::ArgumentsTaken;
}

}  // namespace kovalix
