// Reads FILES.BBS line by line: only a line that begins with a digit or a letter becomes an entry,
// and none is ever dropped for want of room (the run ends instead).
#include "driver/listing_load.h"

#include <utility>

#include "driver/fatal_reports.h"
#include "driver/journal.h"
#include "driver/undo.h"
#include "driver/run_error.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

constexpr std::string_view kLoadStep = "listing load";
constexpr std::size_t kNameFieldSize = 12;
constexpr std::size_t kDescriptionStart = 13;

bool IsAccepted(const std::string& line) {
  if (line.empty()) return false;
  const auto first = static_cast<unsigned char>(line.front());
  return (first >= '0' && first <= '9') || (first >= 'A' && first <= 'Z');
}

// The name field is the first 12 bytes, padding kept; the 13th byte separates, whatever it is.
ListingEntry EntryOfLine(const std::string& line) {
  ListingEntry entry;
  entry.nameField = line.substr(0, kNameFieldSize);
  if (line.size() > kDescriptionStart) entry.description = line.substr(kDescriptionStart);
  return entry;
}

// Reads the open listing's accepted lines into the entry table; every line read is kept in lines
// too when there are lines to keep them in.
void ReadEntries(ImportRun& run, TextFile listing, std::vector<ListingLine>* lines) {
  ChooseLineEnds(run.files, listing);
  auto& rows = run.entries.rows;
  rows.reserve(kEntryTableRows);
  std::size_t textHeld = 0;
  std::size_t offset = 0;
  while (!AtEndOfText(run.files, listing)) {
    // A line may be one byte longer than the room left, as its separator is not kept.
    TextLine line = ReadTextLine(run.files, listing, kListingTextBudget - textHeld + 1);
    if (lines != nullptr) {
      lines->push_back(ListingLine{lines->size() + 1, line.bytes.substr(0, kListingLineStart), line.fileBytes, false});
    }
    if (HoldsLines(run.choices)) {
      run.heldLines.push_back(HeldLine{offset, line.fileBytes, 0, IsContinuationLine(line.bytes)});
    }
    offset += line.fileBytes;
    UpperCaseText(line.bytes);
    if (!IsAccepted(line.bytes)) continue;
    if (lines != nullptr) lines->back().isEntry = true;
    // Never drop an accepted line: the rewrite would lose it from the listing.
    if (rows.size() == kEntryTableRows) throw RunError{RunErrorNumber::SubscriptOutOfRange, kLoadStep};
    ListingEntry entry = EntryOfLine(line.bytes);
    textHeld += entry.nameField.size() + entry.description.size();
    if (!line.whole || textHeld > kListingTextBudget) throw RunError{RunErrorNumber::OutOfStringSpace, kLoadStep};
    rows.push_back(std::move(entry));
    if (HoldsLines(run.choices)) run.heldLines.back().row = rows.size();
  }
}

}  // namespace

std::string ListingPath(const RunArguments& arguments) { return arguments.INPUTDIR + "\\FILES.BBS"; }

// The directories before the listing: the listing read is then the one this run holds, and a run
// that had to wait for them reads what the run before it left. Only another run's hold fails here,
// so that the listing's own failures stay the first ones an uncontended run meets.
void HoldTheDirectories(ImportRun& run) {
  ArmReport(run.report, ActiveReport::ReadingReport);
  HoldRunDirectories(run.files, run.arguments.INPUTDIR, run.arguments.OUTPUTDIR);
  FinishStoppedUndos(run);
}

void LoadListing(ImportRun& run, std::vector<ListingLine>* shownLines) {
  ArmReport(run.report, ActiveReport::ReadingReport);
  const TextFile listing = OpenForInput(run.files, ListingPath(run.arguments));
  run.listingIdentity = OpenFileIdentity(run.files, listing);
  run.listingBytes = ReadAllBytes(run.files, listing);
  JournalRunStart(run);
  ArmReport(run.report, ActiveReport::WritingReport);
  run.master = OpenForAppend(run.files, run.arguments.READMASTER);
  ArmReport(run.report, ActiveReport::ReadingReport);
  ReadEntries(run, listing, shownLines);
}

}  // namespace kovalix
