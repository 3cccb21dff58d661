#include "driver/move_pass.h"

#include <cstdint>
#include <string>

#include "driver/console_control.h"
#include "driver/fatal_reports.h"
#include "driver/master_record.h"
#include "driver/routine_path.h"
#include "driver/text_files.h"
#include "fileutil/buffered_copy.h"
#include "fileutil/console_text.h"
#include "fileutil/facts_query.h"

namespace kovalix {
namespace {

// The copy result as a printed number: its sign place (a blank, or the minus sign), its digits,
// one blank, then the line end.
std::string NumberLine(UtilityResult value) {
  const int number = value;
  return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -number : number) + " \r\n";
}

void MoveEntry(ImportRun& run, std::size_t descriptionWidth, ListingEntry& entry) {
  if (entry.mark != EntryMark::InInputDir && entry.mark != EntryMark::InOutputDir) return;
  ConsoleServices& console = run.dos.console;

  // The search path of the query and the source of the copy and the delete are the same text.
  const std::string source = EntryPath(run.arguments.INPUTDIR, entry.nameField);
  FactsQuery facts;
  facts.FindFirst(run.dos, RoutineArgument(source));
  if (!facts.Found()) {
    SoundBell(console);
    WriteConsoleText(console, "Major Error, Could Not Find File Listed In FILES.BBS, File Skiped!");
    entry.mark = EntryMark::Unplaced;
    return;
  }

  const std::int16_t copyMode = 0;
  const std::string destination = EntryPath(run.arguments.OUTPUTDIR, entry.nameField);
  UtilityResult copyResult = 0;
  // Creating the destination would empty a file the run keeps open (the master directory file
  // kept in OUTPUTDIR), whose records would then be written over the copy: refused with the
  // result the copy gives for a destination that is its own source.
  if (NamesFileHeldOpen(run.files, destination)) {
    copyResult = kCopySharingRefusal;
  } else {
    CopyFileBuffered(run.dos, copyMode, RoutineArgument(source), RoutineArgument(destination), copyResult);
  }
  if (copyResult != 0) {
    PlaceCursor(console, 1, 1);
    console.WriteDisplayText(NumberLine(copyResult));
    entry.mark = EntryMark::Unplaced;
    SoundBell(console);
    WriteConsoleText(console, "Could Not Copy " + entry.nameField + ", File Not Moved!");
    return;
  }

  WriteConsoleText(console, "Moving: " + entry.nameField);
  ArmReport(run.report, ActiveReport::WritingReport);
  // The search record holds the size as an unsigned 32-bit count.
  AppendMasterRecord(run.files, run.master, run.arguments, descriptionWidth, run.dos.clock, entry,
                     static_cast<std::uint32_t>(facts.size));
  if (entry.mark == EntryMark::InInputDir) {
    WriteConsoleText(console, ", Errased.\r\n");
    CommitForMove(run.files, run.master);
    DeleteNamedFile(run.files, source);
  } else {
    WriteConsoleText(console, ", File Already Existed, Not Errased.\r\n");
  }
}

}  // namespace

void MoveListedFiles(ImportRun& run) {
  std::vector<ListingEntry>& rows = run.entries.rows;
  const std::size_t count = rows.size();
  const std::size_t descriptionWidth = DescriptionWidth(run.arguments);
  for (std::size_t i = 0; i < count; ++i) MoveEntry(run, descriptionWidth, rows[i]);
}

}  // namespace kovalix
