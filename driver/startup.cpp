#include "driver/startup.h"

#include "driver/command_line.h"
#include "driver/console_control.h"
#include "driver/run_state.h"
#include "fileutil/console_text.h"
#include "platform/dos_services.h"

namespace kovalix {
namespace {

// 65,536 bytes: the memory the buffered copy later takes its transfer buffer from.
constexpr std::uint32_t kReleasedParagraphs = 4096;

// Whether the operating system took the memory is not examined.
void ReleaseMemory() { Dos().ReleaseProgramMemory(kReleasedParagraphs); }

void ShowBanner() {
  WriteConsoleText("Kovalix  Version 1.2\r\n");
  WriteConsoleText("Copyright (C) 2026 The Kovalix developers\r\n");
  WriteConsoleText("Distributed under the MIT License\r\n\r\n");
  WriteConsoleText("Import Opus/Fido Files.Bbs Listing Into A RBBS System Master.Dir Type File\r\n\r\n");
}

void ShowUsage() {
  SoundBell();
  WriteConsoleText("Command Line Blank!  I Can't Read Your Mind.....\r\n\r\n");
  WriteConsoleText("Use Format Of:  KOVALIX INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\r\n");
  WriteConsoleText("Example:        KOVALIX C:\\TICTEMP C:\\FILE C:\\MSTRDIR\\MASTER.DIR 46 004\r\n\r\n\r\n");
  PlaceCursor(20, 1);
}

}  // namespace

StartUpOutcome StartUp(std::string_view commandTail) {
  ReleaseMemory();
  ClearScreen();
  ShowBanner();
  const std::string commandText = CommandText(commandTail);
  if (commandText.empty()) {
    ShowUsage();
    return StartUpOutcome::UsageShown;
  }
  RunArguments arguments = SplitCommandText(commandText);
  CheckDescriptionLength(arguments);
  Arguments() = std::move(arguments);
  return StartUpOutcome::ArgumentsTaken;
}

}  // namespace kovalix
