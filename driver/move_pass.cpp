#include "driver/move_pass.h"

#include <cstdint>
#include <string>

#include "driver/console_control.h"
#include "driver/fatal_reports.h"
#include "driver/master_record.h"
#include "driver/routine_path.h"
#include "driver/run_state.h"
#include "driver/text_files.h"
#include "fileutil/buffered_copy.h"
#include "fileutil/console_text.h"
#include "fileutil/file_facts.h"
#include "fileutil/path_argument.h"
#include "platform/dos_services.h"

namespace kovalix {
namespace {

// The copy result as a printed number: its sign place (a blank, or the minus sign), its digits,
// one blank, then the line end.
std::string NumberLine(UtilityResult value) {
  const int number = value;
  return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -number : number) + " \r\n";
}

// Checks the file at the search path again and reads its size; false when it is not there.
bool QuerySize(const std::string& searchPath, std::int32_t& size) {
  std::int16_t attribute = 63;
  std::string timeText = "HH:MM:SS";
  std::string dateText = "MM-DD-YY";
  std::string nameBuffer(13, ' ');
  const std::int16_t selector = 1;
  UtilityResult factsResult = 0;
  QueryFileFacts(attribute, timeText, dateText, size, searchPath, nameBuffer, selector, factsResult);
  return factsResult == 0;
}

void MoveEntry(ListingEntry& entry) {
  if (entry.mark != EntryMark::InInputDir && entry.mark != EntryMark::InOutputDir) return;

  // The search path of the query and the source of the copy and the delete are the same text.
  const std::string source = RoutinePath(Arguments().INPUTDIR, entry.nameField);
  std::int32_t size = 0;
  if (!QuerySize(source, size)) {
    SoundBell();
    WriteConsoleText("Major Error, Could Not Find File Listed In FILES.BBS, File Skiped!");
    entry.mark = EntryMark::Unplaced;
    return;
  }

  const std::int16_t copyMode = 0;
  const std::string destination = RoutinePath(Arguments().OUTPUTDIR, entry.nameField);
  UtilityResult copyResult = 0;
  // Creating the destination would empty a file the run keeps open (the master directory file
  // kept in OUTPUTDIR), whose records would then be written over the copy: refused with the
  // result the copy gives for a destination that is its own source.
  if (NamesFileHeldOpen(PathArgument(destination))) {
    copyResult = kCopySharingRefusal;
  } else {
    CopyFileBuffered(copyMode, source, destination, copyResult);
  }
  if (copyResult != 0) {
    PlaceCursor(1, 1);
    Dos().WriteDisplayText(NumberLine(copyResult));
    entry.mark = EntryMark::Unplaced;
    SoundBell();
    WriteConsoleText("Could Not Copy " + entry.nameField + ", File Not Moved!");
    return;
  }

  WriteConsoleText("Moving: " + entry.nameField);
  ArmReport(ActiveReport::WritingReport);
  AppendMasterRecord(entry, size);
  if (entry.mark == EntryMark::InInputDir) {
    WriteConsoleText(", Errased.\r\n");
    DeleteNamedFile(PathArgument(source));
  } else {
    WriteConsoleText(", File Already Existed, Not Errased.\r\n");
  }
}

}  // namespace

void MoveListedFiles() {
  EntryTable& table = Entries();
  const std::size_t count = table.rows.size();
  for (std::size_t i = 0; i < count; ++i) MoveEntry(table.rows[i]);
}

}  // namespace kovalix
