// Writes the plan: each listing line with what a run does with it, why a run ends early, and the
// summary of counts and bytes.
#include "driver/plan_text.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <utility>

#include "driver/left_source_text.h"
#include "driver/listing_rewrite.h"
#include "driver/master_record.h"
#include "driver/shown_bytes.h"
#include "fileutil/buffered_copy.h"

namespace kovalix {
namespace {

// How much of a dropped line the plan shows.
constexpr std::size_t kShownLineBytes = 40;
constexpr std::size_t kNameColumnWidth = 12;
std::string ErrorNumber(RunErrorNumber number) { return "Error # " + std::to_string(static_cast<int>(number)); }

// A report's lines as the console shows them, with LF line ends instead of CR LF.
std::string WithLfLineEnds(std::string text) {
  std::string lines;
  // Only a CR directly before an LF is skipped, so "a\r\nb" becomes "a\nb". A CR on its own, even
  // as the last byte, is copied as it is.
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

// What a run does with one listing line, as its passes did it.
enum class LineAction {
  Drop,                 // no entry: the rewrite drops the line
  Move,                 // copied, recorded, the source deleted; the line leaves the listing
  CopyOver,             // copied over the file in OUTPUTDIR, recorded, the source kept; the line leaves
  CopySourceChanged,    // copied and recorded, the source found changed after the copy and kept
  SkipOnlyInOutputDir,  // found in OUTPUTDIR only: "Major Error", the line stays
  SkipMovedBefore,      // gone from INPUTDIR when its turn came, moved by an earlier line: "Major Error"
  LeaveInNeither,       // in neither directory: not mentioned, the line stays
  RefuseSeparator,      // a separator or a drive colon would lead the path out of the directory
  RefusePattern,        // wildcards: the survey finds a match, but the copy opens no pattern
  FailCopy,             // the copy fails: "Could Not Copy", the line stays
  Wait,                 // not at rest (written to, or changed too lately): "Could Not Copy", the line stays
  LeaveUndeletable,     // a source the run could not delete: "Could Not Copy", the line stays
  EndsRun,              // a run error ends the run on this line
  NotReached,           // the run has ended before this line
  FinishedBefore,       // moved by a stopped run, which the run finishes first: the line leaves
  LeftBefore,           // its copy changed since a stopped run moved it: left as it is, the line stays
};

struct PlannedLine {
  const ListingLine* line = nullptr;
  const ListingEntry* entry = nullptr;      // the line's row, for an entry
  const EntryOutcome* outcome = nullptr;    // what the move pass did with it, when it did anything
  LineAction action = LineAction::Drop;
  LineKeeping keeping{.kept = false};       // what a rewrite that keeps lines does with it
};

LineAction ActionOf(const EntryOutcome& outcome) {
  switch (outcome.fate) {
    case EntryFate::Left:
      return outcome.reason == EntryReason::NameLeavesDirectory ? LineAction::RefuseSeparator
                                                                : LineAction::LeaveInNeither;
    case EntryFate::Moved:
      return LineAction::Move;
    case EntryFate::CopiedOverExisting:
      return LineAction::CopyOver;
    case EntryFate::CopiedSourceChanged:
      return LineAction::CopySourceChanged;
    case EntryFate::NotFound:
      return outcome.foundIn == EntryMark::InOutputDir ? LineAction::SkipOnlyInOutputDir : LineAction::SkipMovedBefore;
    case EntryFate::CopyFailed:
      switch (outcome.reason) {
        case EntryReason::Pattern:
          return LineAction::RefusePattern;
        case EntryReason::SourceBusy:
        case EntryReason::SourceSettling:
          return LineAction::Wait;
        case EntryReason::SourceDirectoryNotWritable:
        case EntryReason::SourceInStickyDirectory:
          return LineAction::LeaveUndeletable;
        default:
          return LineAction::FailCopy;
      }
    case EntryFate::RunEnded:
      return LineAction::EndsRun;
  }
  std::unreachable();
}

// Every listing line with the entry and the outcome it has, in listing order.
std::vector<PlannedLine> PlannedLines(const RunPlan& plan) {
  const std::vector<ListingEntry>& rows = plan.entries->rows;
  std::vector<const EntryOutcome*> outcomeOfRow(rows.size() + 1, nullptr);
  for (const EntryOutcome& outcome : *plan.outcomes) outcomeOfRow[outcome.row] = &outcome;
  // A run ended by the move pass reaches no row after the one it ended on.
  std::size_t lastReached = rows.size();
  if (plan.ending && plan.endedIn == RunPass::MovePass && !plan.outcomes->empty()) {
    lastReached = plan.outcomes->back().row;
  }
  std::vector<PlannedLine> planned;
  std::size_t row = 0;
  for (const ListingLine& line : plan.lines) {
    PlannedLine& entryLine = planned.emplace_back(PlannedLine{&line});
    if (plan.keepsLines) entryLine.keeping = plan.keptLines[planned.size() - 1];
    if (!line.isEntry) continue;
    ++row;
    entryLine.entry = &rows[row - 1];
    entryLine.outcome = outcomeOfRow[row];
    // A run that ended before the survey was done has no outcome for the rows it left.
    // An entry that finishing a stopped run took has no outcome of this run's passes.
    entryLine.action = entryLine.entry->mark == EntryMark::MovedByStoppedRun ? LineAction::FinishedBefore
                       : entryLine.entry->mark == EntryMark::LeftByStoppedRun ? LineAction::LeftBefore
                       : row > lastReached || entryLine.outcome == nullptr    ? LineAction::NotReached
                                                                              : ActionOf(*entryLine.outcome);
  }
  return planned;
}

std::string DeleteEndReason(const RunPlan& plan, const EntryOutcome& outcome) {
  switch (outcome.reason) {
    case EntryReason::SourceIsTheListing:
      return "it is the listing itself, which the run holds open";
    case EntryReason::SourceIsTheMasterFile:
      return "it is the master directory file, which the run holds open";
    case EntryReason::SourceHiddenOrSystem:
      return "it is a hidden or system file, which the delete does not see";
    case EntryReason::SourceReadOnly:
      return "it is read-only";
    default:
      return std::string(RunErrorText(plan.ending->number));
  }
}

// Why a copy fails: what the move pass refused, or what the number the copy gave means.
std::string CopyFailureReason(const EntryOutcome& outcome) {
  switch (outcome.reason) {
    case EntryReason::DestinationHeldOpen:
      return "the destination is the master directory file, which the run holds open";
    case EntryReason::DestinationPlacedFromAnotherSource:
      return "the destination is an earlier line's copy of another file, which no copy replaces";
    default:
      break;
  }
  switch (outcome.copyResult) {
    case kCopySharingRefusal:
      return "the destination is the source itself";
    case PlatformFailure(DosError::AccessDenied):
      return "the name holds no file to copy, or OUTPUTDIR holds under it what no copy replaces (a directory, "
             "link, device, pipe, socket or read-only file)";
    case PlatformFailure(DosError::FileNotFound):
      return "the name is no file of INPUTDIR";
    case PlatformFailure(DosError::PathNotFound):
      return "OUTPUTDIR is no directory";
    case PlatformFailure(DosError::InvalidDrive):
      return "OUTPUTDIR's drive has no mapping";
    case PlatformFailure(DosError::InsufficientMemory):
      return "there is no memory for the copy";
    default:
      return "the copy is refused";
  }
}

// The copied bytes, and whether the record takes two lines.
std::string CopiedBytes(const RunPlan& plan, const PlannedLine& planned) {
  // The outcome must be one whose copy succeeded, since the move pass fills in its size only then.
  // As an example of two lines, a 12-column name field, a size that fits its 7 columns, the
  // 8-column date and the blanks between take 33 columns. A 44-column description ends at 77 and
  // shares the line; one of 45 does not.
  const std::uint64_t size = planned.outcome->size;
  return ByteCount(size) +
         (RecordBreaksLine(DescriptionWidth(*plan.arguments), *planned.entry, size) ? ", its record on two lines" : "");
}

std::string EntryAction(const RunPlan& plan, const PlannedLine& planned) {
  switch (planned.action) {
    case LineAction::Move:
      return "move, " + CopiedBytes(plan, planned);
    case LineAction::CopyOver:
      return "copy over OUTPUTDIR's file, keep the source, " + CopiedBytes(plan, planned);
    case LineAction::CopySourceChanged:
      return "copy and record, " + CopiedBytes(plan, planned) + "; the source is kept, as it changed after the copy";
    case LineAction::SkipOnlyInOutputDir:
      return "skip: only in OUTPUTDIR (Major Error); line kept";
    case LineAction::SkipMovedBefore:
      return "skip: an earlier line moves this file (Major Error); line kept";
    case LineAction::LeaveInNeither:
      return "leave: in neither directory; line kept";
    case LineAction::RefuseSeparator:
      return "refuse: a name field with \\, / or : is no file of INPUTDIR; line kept";
    case LineAction::RefusePattern:
      return "refuse: a pattern is no file of INPUTDIR (Could Not Copy, " +
             std::to_string(planned.outcome->copyResult) + "); line kept";
    case LineAction::FailCopy:
      return "copy fails with " + std::to_string(planned.outcome->copyResult) + ": " +
             CopyFailureReason(*planned.outcome) + " (Could Not Copy); line kept";
    case LineAction::Wait:
      return "wait: " + LeftSourceText(*planned.outcome) + " (Could Not Copy, " +
             std::to_string(planned.outcome->copyResult) + "); line kept";
    case LineAction::LeaveUndeletable:
      return "leave: " + LeftSourceText(*planned.outcome) + " (Could Not Copy, " +
             std::to_string(planned.outcome->copyResult) + "); line kept";
    case LineAction::EndsRun:
      if (!planned.outcome->recorded) {
        return "copy, " + ByteCount(planned.outcome->size) +
               "; then writing its record ends the run with " + ErrorNumber(plan.ending->number);
      }
      return "move, " + CopiedBytes(plan, planned) + "; then its delete ends the run with " +
             ErrorNumber(plan.ending->number) + ": " + DeleteEndReason(plan, *planned.outcome);
    case LineAction::NotReached:
      return "not reached: the run has ended";
    case LineAction::FinishedBefore:
      return "finish: moved by the stopped run; line dropped";
    case LineAction::LeftBefore:
      return "leave: changed since the stopped run moved it; line kept";
    case LineAction::Drop:
      break;
  }
  return {};
}

std::string LineOfNoEntry(const RunPlan& plan, const PlannedLine& planned) {
  std::string text = !plan.RewritesListing() ? "no entry, kept as FILES.BBS is not rewritten: "
                     : !plan.keepsLines      ? "dropped by the rewrite: "
                     : planned.keeping.kept  ? "no entry, kept by the rewrite: "
                                             : "dropped by the rewrite, as it continues a moved entry: ";
  const std::string_view start = planned.line->start;
  if (start.empty()) return text + "an empty line";
  text += "\"" + ShownBytes(start.substr(0, kShownLineBytes)) + "\"";
  if (start.size() > kShownLineBytes) {
    text += "... (" + ByteCount(planned.line->fileBytes) + ")";
  }
  return text;
}

// What the rewrite that keeps lines does to a kept line's end, on a line of its own below the line.
std::string MendNote(const PlannedLine& planned) {
  constexpr std::string_view kIndent = "       ";
  switch (planned.keeping.mend) {
    case LineEndMend::None:
      return "";
    case LineEndMend::LfAfterLoneCr:
      return std::string(kIndent) + "line end mended to CR LF: the next line kept begins with an LF\n";
    case LineEndMend::CrLfAtTheEnd:
      return std::string(kIndent) + "line end mended: CR LF added, as no CR is left to keep its LFs text\n";
    case LineEndMend::NulCrLfAtTheEnd:
      return std::string(kIndent) + "line end mended: NUL CR LF added, as no CR is left to keep its LFs text\n";
  }
  std::unreachable();
}

std::string PlanLine(const RunPlan& plan, const PlannedLine& planned) {
  char number[16];
  std::snprintf(number, sizeof number, "%5zu  ", planned.line->number);
  std::string line = number;
  if (planned.entry == nullptr) return line + LineOfNoEntry(plan, planned) + "\n" + MendNote(planned);
  std::string name = ShownBytes(planned.entry->nameField);
  if (name.size() < kNameColumnWidth) name.resize(kNameColumnWidth, ' ');
  return line + name + "  " + EntryAction(plan, planned) + "\n" + MendNote(planned);
}

std::string EarlyEnd(const RunPlan& plan, const std::vector<PlannedLine>& lines) {
  if (!plan.ending && plan.keepsLines) {
    return "A run handles every line, then rewrites FILES.BBS, keeping every line but\n"
           "the moved entries' and their continuation lines.\n\n";
  }
  if (!plan.ending) return "A run handles every line, then rewrites FILES.BBS.\n\n";
  const std::string error = ErrorNumber(plan.ending->number);
  if (plan.endedIn == RunPass::Rewrite) {
    const std::string why = plan.ending->number == RunErrorNumber::PathFileAccessError
                                ? "FILES.BBS may not be written or replaced"
                                : std::string(RunErrorText(plan.ending->number));
    return "A run handles every line, then its rewrite ends the run with " + error + ":\n  " + why +
           ".\n  It keeps every line, the moved files' lines too.\n\n";
  }
  const auto ending = std::ranges::find(lines, LineAction::EndsRun, &PlannedLine::action);
  std::string text = "A run ends early, at line " + std::to_string(ending->line->number) + " (" +
                     ShownBytes(ending->entry->nameField) + "):\n  ";
  if (ending->outcome->recorded) {
    text += "the file is copied and recorded, then its delete ends the run with " + error + ":\n  " +
            DeleteEndReason(plan, *ending->outcome) + ".\n";
  } else {
    text += "the file is copied, then writing its record ends the run with " + error + ".\n";
  }
  return text + "  The lines after it are not handled, and FILES.BBS is not rewritten: it keeps\n"
                "  every line, the moved files' lines too.\n\n";
}

struct PlanCounts {
  std::size_t entries = 0, moves = 0, copiesOver = 0, skips = 0, left = 0, refused = 0, failedCopies = 0, waiting = 0,
              notReached = 0, finished = 0, droppedLines = 0, recordsOnTwoLines = 0;
  std::uint64_t droppedBytes = 0, readBytes = 0, copiedBytes = 0;
};

PlanCounts CountPlan(const RunPlan& plan, const std::vector<PlannedLine>& lines) {
  PlanCounts counts;
  const std::size_t width = DescriptionWidth(*plan.arguments);
  for (const PlannedLine& planned : lines) {
    const std::uint64_t lineBytes = planned.line->fileBytes;
    counts.readBytes += lineBytes;
    if (planned.entry == nullptr) {
      if (!planned.keeping.kept) {
        ++counts.droppedLines;
        counts.droppedBytes += lineBytes;
      }
      continue;
    }
    ++counts.entries;
    bool copied = false;
    switch (planned.action) {
      case LineAction::Move:
      case LineAction::CopySourceChanged:
      case LineAction::EndsRun:
        ++counts.moves;
        copied = true;
        break;
      case LineAction::CopyOver:
        ++counts.copiesOver;
        copied = true;
        break;
      case LineAction::SkipOnlyInOutputDir:
      case LineAction::SkipMovedBefore:
        ++counts.skips;
        break;
      case LineAction::LeaveInNeither:
        ++counts.left;
        break;
      case LineAction::RefuseSeparator:
      case LineAction::RefusePattern:
      case LineAction::LeaveUndeletable:
        ++counts.refused;
        break;
      case LineAction::Wait:
        ++counts.waiting;
        break;
      case LineAction::FailCopy:
        ++counts.failedCopies;
        break;
      case LineAction::NotReached:
        ++counts.notReached;
        break;
      case LineAction::FinishedBefore:
        ++counts.finished;
        break;
      case LineAction::LeftBefore:
        ++counts.left;
        break;
      case LineAction::Drop:
        break;
    }
    if (copied) {
      const std::uint64_t size = planned.outcome->size;
      counts.copiedBytes += size;
      if (RecordBreaksLine(width, *planned.entry, size)) ++counts.recordsOnTwoLines;
    }
  }
  return counts;
}

std::string SummaryLine(std::string_view label, const std::string& value) {
  std::string line = "  ";
  line += label;
  // Values begin in column 27. The longest label, "dropped by the rewrite", takes 24 columns with
  // its indent; a label over 24 characters would be cut here.
  line.resize(26, ' ');
  return line + value + "\n";
}

std::string Summary(const RunPlan& plan, const std::vector<PlannedLine>& lines) {
  const PlanCounts counts = CountPlan(plan, lines);
  // The bytes from a Ctrl-Z on, which the load did not read as lines.
  const std::uint64_t afterCtrlZ = plan.listingBytes > counts.readBytes ? plan.listingBytes - counts.readBytes : 0;
  std::string summary = "\nSummary\n";
  summary += SummaryLine("entries", std::to_string(counts.entries));
  summary += SummaryLine("moves", std::to_string(counts.moves));
  summary += SummaryLine("copies over", std::to_string(counts.copiesOver));
  summary += SummaryLine("skips", std::to_string(counts.skips));
  summary += SummaryLine("left in place", std::to_string(counts.left));
  summary += SummaryLine("refused", std::to_string(counts.refused));
  summary += SummaryLine("failed copies", std::to_string(counts.failedCopies));
  if (counts.waiting != 0) summary += SummaryLine("waiting", std::to_string(counts.waiting));
  if (counts.notReached != 0) summary += SummaryLine("not reached", std::to_string(counts.notReached));
  if (counts.finished != 0) summary += SummaryLine("finished, stopped run", std::to_string(counts.finished));
  summary += SummaryLine("bytes to be copied", std::to_string(counts.copiedBytes));
  summary += SummaryLine("records on two lines", std::to_string(counts.recordsOnTwoLines));
  if (!plan.RewritesListing()) {
    summary += SummaryLine("dropped by the rewrite", "nothing: FILES.BBS is not rewritten");
    summary += SummaryLine("FILES.BBS", ByteCount(plan.listingBytes) + ", unchanged");
    return summary;
  }
  std::string dropped = std::to_string(counts.droppedLines) + (counts.droppedLines == 1 ? " line, " : " lines, ") +
                        ByteCount(counts.droppedBytes);
  // A rewrite that keeps lines keeps the Ctrl-Z too, with every byte after it.
  if (afterCtrlZ > 0 && !plan.keepsLines) dropped += ", and " + ByteCount(afterCtrlZ) + " from a Ctrl-Z on";
  summary += SummaryLine("dropped by the rewrite", dropped);
  summary += SummaryLine("FILES.BBS", ByteCount(plan.listingBytes) + " now, " + ByteCount(plan.rewrittenBytes) +
                                          " after the rewrite");
  return summary;
}

// The note is set inside the parentheses after the path, hence the leading semicolon; an existing
// file adds nothing.
std::string_view MasterFileNote(MasterFile master) {
  switch (master) {
    case MasterFile::There:
      return "";
    case MasterFile::MadeByTheRun:
      return "; not there: a run creates it";
    case MasterFile::NotMade:
      return "; not there, and a run does not create it";
  }
  std::unreachable();
}

// That the run works without leases on some sources, and what that asks of them.
std::string WithoutLeases(const RunPlan& plan) {
  const auto without = std::ranges::find_if(*plan.outcomes, &EntryOutcome::withoutLease);
  if (without == plan.outcomes->end()) return {};
  const std::size_t count = std::ranges::count_if(*plan.outcomes, &EntryOutcome::withoutLease);
  std::string text = "A run works without leases on " + std::to_string(count) + (count == 1 ? " source" : " sources") +
                     " (a file not its user's own, or a file\nsystem that keeps none): ";
  if (without->settleSeconds == 0) return text + "it takes them as they are (--settle 0).\n\n";
  return text + "it takes one only once it has been at rest\nfor " + std::to_string(without->settleSeconds) +
         " seconds.\n\n";
}

}  // namespace

std::string PlanHeading() { return "Dry run: nothing is created, copied, deleted or written.\n\n"; }

// Each directory and the master file show the argument as given, then the resolved path. DESCLEN
// appears as its text, not as the rounded width that the records use.
std::string PlanArguments(const RunArguments& arguments, const ResolvedPaths& paths) {
  std::string text;
  text += "INPUTDIR    " + ShownBytes(arguments.INPUTDIR) + "  (" + ShownBytes(paths.input) + ")\n";
  text += "OUTPUTDIR   " + ShownBytes(arguments.OUTPUTDIR) + "  (" + ShownBytes(paths.output) + ")\n";
  text += "READMASTER  " + ShownBytes(arguments.READMASTER) + "  (" + ShownBytes(paths.master) +
          std::string(MasterFileNote(paths.masterFile)) + ")\n";
  text += "DESCLEN     " + ShownBytes(arguments.DESCLEN) + "\n";
  text += "FILEAREA    " + ShownBytes(arguments.FILEAREA) + "\n\n";
  return text;
}

std::string BlankCommandLinePlan() {
  return "The command line is blank: a run shows the usage text and does nothing.\n";
}

std::string CommandLineFailurePlan(const RunError& error) {
  return "A run ends at once, before it opens any file:\n" + std::string(RunErrorText(error.number)) + " in " +
         std::string(error.step) + "\n";
}

std::string LoadFailurePlan(ActiveReport report, const RunError& error, bool masterCreated) {
  std::string text = "A run ends while it loads the listing, before any file is moved or recorded";
  // The sentence is still open here. A known cause is added after a colon, and the full stop that
  // follows closes it either way.
  if (error.number == RunErrorNumber::SubscriptOutOfRange) text += ":\nthe listing holds more than 1,000 entries";
  if (error.number == RunErrorNumber::OutOfStringSpace) text += ":\nthe listing's names and descriptions exceed 16 MiB";
  text += ". Its report:\n";
  for (const std::string& line : FatalReportLines(report, error.number)) text += WithLfLineEnds(line);
  // The load opens the master directory file before it reads the listing.
  if (masterCreated) text += "It leaves the master directory file behind, created empty.\n";
  return text;
}

// The text ends by announcing what a run does, so it is a lead-in and the plan proper must follow
// it. The report is built from a fixed error number, with no failed run behind it.
std::string HeldDirectoriesPlan() {
  std::string text =
      "Another run holds INPUTDIR or OUTPUTDIR now. A run started before it ends changes nothing and\n"
      "ends at once with the report:\n";
  for (const std::string& line : FatalReportLines(ActiveReport::ReadingReport, RunErrorNumber::PermissionDenied)) {
    text += WithLfLineEnds(line);
  }
  return text + "\nOnce they are free, a run does this:\n\n";
}

// The files of INPUTDIR that no entry names, which a run passes over, by their host names.
std::string UnlistedUploads(const RunPlan& plan) {
  if (plan.unlistedUploads == nullptr || plan.unlistedUploads->empty()) return "";
  std::string text = "\nIn INPUTDIR, but not named by FILES.BBS (a run leaves them as they are):\n";
  for (const std::string& name : *plan.unlistedUploads) text += "  " + ShownBytes(name) + "\n";
  return text;
}

std::string PlanText(const RunPlan& plan) {
  const std::vector<PlannedLine> lines = PlannedLines(plan);
  std::string text = EarlyEnd(plan, lines) + WithoutLeases(plan);
  text += " Line  Name field    What a run does\n";
  for (const PlannedLine& planned : lines) text += PlanLine(plan, planned);
  return text + UnlistedUploads(plan) + Summary(plan, lines);
}

std::string PassesPlan(const ImportRun& run, std::vector<ListingLine> lines, const std::optional<RunError>& ending) {
  RunPlan plan;
  plan.lines = std::move(lines);
  plan.arguments = &run.arguments;
  plan.entries = &run.entries;
  plan.outcomes = &run.outcomes;
  plan.unlistedUploads = &run.unlistedUploads;
  plan.ending = ending;
  plan.endedIn = run.pass;
  plan.keepsLines = run.choices.keepLines;
  plan.listingBytes = run.listingBytes.size();
  // The size FILES.BBS has after the rewrite, from the lines the rewrite itself makes.
  if (!ending) plan.rewrittenBytes = NewListingLines(run).size();
  if (plan.keepsLines) plan.keptLines = KeptLines(run.listingBytes, run.heldLines, run.entries);
  return PlanText(plan);
}

}  // namespace kovalix
