#include "driver/plan_text.h"

#include <cstdio>
#include <string_view>
#include <utility>

namespace kovalix {
namespace {

// How much of a dropped line the plan shows.
constexpr std::size_t kShownLineBytes = 40;
constexpr std::size_t kNameColumnWidth = 12;

std::string Shown(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7F) {
      shown += c;
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown;
}

std::string ErrorNumber(RunErrorNumber number) { return "Error # " + std::to_string(static_cast<int>(number)); }

// A report's lines as the console shows them, with LF line ends instead of CR LF.
std::string WithLfLineEnds(std::string text) {
  std::string lines;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

std::string_view DeleteRefusalReason(DeleteRefusal refusal) {
  switch (refusal) {
    case DeleteRefusal::Listing:
      return "it is the listing itself, which the run holds open";
    case DeleteRefusal::MasterFile:
      return "it is the master directory file, which the run holds open";
    case DeleteRefusal::HiddenOrSystem:
      return "it is a hidden or system file, which the delete does not see";
    case DeleteRefusal::ReadOnly:
      return "it is read-only";
  }
  std::unreachable();
}

std::string_view CopyRefusalReason(CopyRefusal refusal) {
  switch (refusal) {
    case CopyRefusal::HeldOpenDestination:
      return "the destination is the master directory file, which the run holds open";
    case CopyRefusal::PlacedBefore:
      return "the destination is the copy of an earlier line, which no copy replaces";
    case CopyRefusal::Directory:
      return "it is a directory";
    case CopyRefusal::NoRegularSource:
      return "it is a link, device, pipe or socket, no file to copy";
    case CopyRefusal::NoRegularDestination:
      return "OUTPUTDIR holds a link, device, pipe, socket or read-only file under the name";
    case CopyRefusal::OwnSource:
      return "the destination is the source itself";
    case CopyRefusal::NoOutputDir:
      return "OUTPUTDIR is no directory";
  }
  std::unreachable();
}

std::string Bytes(std::int64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

// The copied bytes, and whether the record takes two lines.
std::string CopiedBytes(const PlannedLine& planned) {
  return Bytes(static_cast<std::int64_t>(planned.size)) + (planned.recordBreaksLine ? ", its record on two lines" : "");
}

std::string EntryAction(const PlannedLine& planned) {
  switch (planned.action) {
    case PlannedAction::Move: {
      std::string action = "move, " + CopiedBytes(planned);
      if (planned.endsRun) {
        action += "; then its delete ends the run with " + ErrorNumber(DeleteRefusalError(*planned.endsRun)) + ": " +
                  std::string(DeleteRefusalReason(*planned.endsRun));
      }
      return action;
    }
    case PlannedAction::CopyOver:
      return "copy over OUTPUTDIR's file, keep the source, " + CopiedBytes(planned);
    case PlannedAction::SkipOnlyInOutputDir:
      return "skip: only in OUTPUTDIR (Major Error); line kept";
    case PlannedAction::SkipMovedBefore:
      return "skip: an earlier line moves this file (Major Error); line kept";
    case PlannedAction::LeaveInNeither:
      return "leave: in neither directory; line kept";
    case PlannedAction::RefuseName:
      if (planned.nameRefusal == NameRefusal::Separator) {
        return "refuse: a name field with \\, / or : is no file of INPUTDIR; line kept";
      }
      return "refuse: a pattern is no file of INPUTDIR (Could Not Copy, " + std::to_string(kPatternCopyResult) +
             "); line kept";
    case PlannedAction::FailCopy:
      return "copy fails with " + std::to_string(CopyRefusalResult(planned.copyRefusal)) + ": " +
             std::string(CopyRefusalReason(planned.copyRefusal)) + " (Could Not Copy); line kept";
    case PlannedAction::NotReached:
      return "not reached: the run has ended";
    case PlannedAction::Drop:
      break;
  }
  return {};
}

std::string DroppedLine(const PlannedLine& planned, bool rewritten) {
  std::string text = rewritten ? "dropped by the rewrite: " : "no entry, kept as FILES.BBS is not rewritten: ";
  const std::string_view start = planned.line.start;
  if (start.empty()) return text + "an empty line";
  text += "\"" + Shown(start.substr(0, kShownLineBytes)) + "\"";
  if (start.size() > kShownLineBytes) {
    text += "... (" + Bytes(static_cast<std::int64_t>(planned.line.fileBytes)) + ")";
  }
  return text;
}

std::string PlanLine(const PlannedLine& planned, bool rewritten) {
  char number[16];
  std::snprintf(number, sizeof number, "%5zu  ", planned.line.number);
  std::string line = number;
  if (planned.entry == nullptr) return line + DroppedLine(planned, rewritten) + "\n";
  std::string name = Shown(planned.entry->nameField);
  if (name.size() < kNameColumnWidth) name.resize(kNameColumnWidth, ' ');
  return line + name + "  " + EntryAction(planned) + "\n";
}

std::string EarlyEnd(const RunPlan& plan) {
  if (!plan.endingLine && plan.listingReadOnly) {
    return "A run handles every line, then its rewrite ends the run with " +
           ErrorNumber(RunErrorNumber::PathFileAccessError) +
           ":\n  FILES.BBS is read-only. It keeps every line, the moved files' lines too.\n\n";
  }
  if (!plan.endingLine) return "A run handles every line, then rewrites FILES.BBS.\n\n";
  const PlannedLine& ending = plan.lines[*plan.endingLine];
  const DeleteRefusal refusal = *ending.endsRun;
  return "A run ends early, at line " + std::to_string(ending.line.number) + " (" + Shown(ending.entry->nameField) +
         "):\n  the file is copied and recorded, then its delete ends the run with " +
         ErrorNumber(DeleteRefusalError(refusal)) + ":\n  " + std::string(DeleteRefusalReason(refusal)) +
         ".\n  The lines after it are not handled, and FILES.BBS is not rewritten: it keeps\n"
         "  every line, the moved files' lines too.\n\n";
}

struct PlanCounts {
  std::size_t entries = 0, moves = 0, copiesOver = 0, skips = 0, left = 0, refused = 0, failedCopies = 0,
              notReached = 0, droppedLines = 0, recordsOnTwoLines = 0;
  std::int64_t droppedBytes = 0, readBytes = 0, copiedBytes = 0, keptBytes = 0;
};

PlanCounts CountPlan(const RunPlan& plan) {
  PlanCounts counts;
  for (const PlannedLine& planned : plan.lines) {
    counts.readBytes += static_cast<std::int64_t>(planned.line.fileBytes);
    if (planned.entry == nullptr) {
      ++counts.droppedLines;
      counts.droppedBytes += static_cast<std::int64_t>(planned.line.fileBytes);
      continue;
    }
    ++counts.entries;
    bool kept = true;
    switch (planned.action) {
      case PlannedAction::Move:
        ++counts.moves;
        if (planned.recordBreaksLine) ++counts.recordsOnTwoLines;
        counts.copiedBytes += static_cast<std::int64_t>(planned.size);
        kept = false;
        break;
      case PlannedAction::CopyOver:
        ++counts.copiesOver;
        if (planned.recordBreaksLine) ++counts.recordsOnTwoLines;
        counts.copiedBytes += static_cast<std::int64_t>(planned.size);
        kept = false;
        break;
      case PlannedAction::SkipOnlyInOutputDir:
      case PlannedAction::SkipMovedBefore:
        ++counts.skips;
        break;
      case PlannedAction::LeaveInNeither:
        ++counts.left;
        break;
      case PlannedAction::RefuseName:
        ++counts.refused;
        break;
      case PlannedAction::FailCopy:
        ++counts.failedCopies;
        break;
      case PlannedAction::NotReached:
        ++counts.notReached;
        break;
      case PlannedAction::Drop:
        break;
    }
    // The rewrite's line: the name field, a blank, the description, CR LF.
    if (kept) {
      const ListingEntry& entry = *planned.entry;
      counts.keptBytes += static_cast<std::int64_t>(entry.nameField.size() + 1 + entry.description.size() + 2);
    }
  }
  return counts;
}

std::string SummaryLine(std::string_view label, const std::string& value) {
  std::string line = "  ";
  line += label;
  line.resize(26, ' ');
  return line + value + "\n";
}

std::string Summary(const RunPlan& plan) {
  const PlanCounts counts = CountPlan(plan);
  const std::int64_t afterCtrlZ = static_cast<std::int64_t>(plan.listingBytes) - counts.readBytes;
  std::string summary = "\nSummary\n";
  summary += SummaryLine("entries", std::to_string(counts.entries));
  summary += SummaryLine("moves", std::to_string(counts.moves));
  summary += SummaryLine("copies over", std::to_string(counts.copiesOver));
  summary += SummaryLine("skips", std::to_string(counts.skips));
  summary += SummaryLine("left in place", std::to_string(counts.left));
  summary += SummaryLine("refused", std::to_string(counts.refused));
  summary += SummaryLine("failed copies", std::to_string(counts.failedCopies));
  if (counts.notReached != 0) summary += SummaryLine("not reached", std::to_string(counts.notReached));
  summary += SummaryLine("bytes to be copied", std::to_string(counts.copiedBytes));
  summary += SummaryLine("records on two lines", std::to_string(counts.recordsOnTwoLines));
  if (!plan.RewritesListing()) {
    summary += SummaryLine("dropped by the rewrite", "nothing: FILES.BBS is not rewritten");
    summary += SummaryLine("FILES.BBS", Bytes(static_cast<std::int64_t>(plan.listingBytes)) + ", unchanged");
    return summary;
  }
  std::string dropped = std::to_string(counts.droppedLines) + (counts.droppedLines == 1 ? " line, " : " lines, ") +
                        Bytes(counts.droppedBytes);
  if (afterCtrlZ > 0) dropped += ", and " + Bytes(afterCtrlZ) + " from a Ctrl-Z on";
  summary += SummaryLine("dropped by the rewrite", dropped);
  summary += SummaryLine("FILES.BBS", Bytes(static_cast<std::int64_t>(plan.listingBytes)) + " now, " +
                                          Bytes(counts.keptBytes) + " after the rewrite");
  return summary;
}

}  // namespace

std::string PlanHeading() { return "Dry run: nothing is created, copied, deleted or written.\n\n"; }

std::string PlanArguments(const RunArguments& arguments, bool masterPresent) {
  std::string text;
  text += "INPUTDIR    " + Shown(arguments.INPUTDIR) + "\n";
  text += "OUTPUTDIR   " + Shown(arguments.OUTPUTDIR) + "\n";
  text += "READMASTER  " + Shown(arguments.READMASTER) + (masterPresent ? "" : " (not there: a run creates it)") + "\n";
  text += "DESCLEN     " + Shown(arguments.DESCLEN) + "\n";
  text += "FILEAREA    " + Shown(arguments.FILEAREA) + "\n\n";
  return text;
}

std::string BlankCommandLinePlan() {
  return "The command line is blank: a run shows the usage text and does nothing.\n";
}

std::string CommandLineFailurePlan(const RunError& error) {
  return "A run ends at once, before it opens any file:\n" + std::string(RunErrorText(error.number)) + " in " +
         std::string(error.step) + "\n";
}

std::string LoadFailurePlan(ActiveReport report, const RunError& error) {
  std::string text = "A run ends while it loads the listing, before any file is moved or recorded";
  if (error.number == RunErrorNumber::SubscriptOutOfRange) text += ":\nthe listing holds more than 1,000 entries";
  if (error.number == RunErrorNumber::OutOfStringSpace) text += ":\nthe listing's names and descriptions exceed 16 MiB";
  text += ". Its report:\n";
  for (const std::string& line : FatalReportLines(report, error.number)) text += WithLfLineEnds(line);
  return text;
}

std::string HeldDirectoriesPlan() {
  std::string text =
      "Another run holds INPUTDIR or OUTPUTDIR now. A run started before it ends changes nothing and\n"
      "ends at once with the report:\n";
  for (const std::string& line : FatalReportLines(ActiveReport::ReadingReport, RunErrorNumber::PermissionDenied)) {
    text += WithLfLineEnds(line);
  }
  return text + "\nOnce they are free, a run does this:\n\n";
}

std::string PlanText(const RunPlan& plan) {
  std::string text = EarlyEnd(plan);
  text += " Line  Name field    What a run does\n";
  for (const PlannedLine& planned : plan.lines) text += PlanLine(planned, plan.RewritesListing());
  return text + Summary(plan);
}

}  // namespace kovalix
