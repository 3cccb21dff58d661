// Writes the run log's lines: the time and process id, then the event, each in one append; the
// first failed append stops the log.
#include "driver/run_log.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <utility>

#include "driver/presence_survey.h"
#include "driver/left_source_text.h"
#include "driver/shown_bytes.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// Whether lines still go to a log: one was asked for and no append to it has failed.
[[nodiscard]] bool Logging(const ImportRun& run) { return run.choices.log != nullptr && !run.logFailure; }

// A failed append leaves its words in run.logFailure, which makes Logging false from then on. The
// failure is kept, not raised, so logging never ends a run by itself.
void AppendLogLine(ImportRun& run, const std::string& line) {
  if (!Logging(run)) return;
  if (const auto appended = run.choices.log->AppendLine(line); !appended) run.logFailure = appended.error();
}

// The time is read here, when the event happens, and not when the line reaches the log. A held
// line therefore keeps the time of its event however late the release comes.
void LogEvent(ImportRun& run, std::string_view event) {
  if (!Logging(run)) return;
  const std::string line = Iso8601Text(run.dos.clock.GetLocalTime()) + " kovalix[" +
                           std::to_string(run.choices.log->ProcessId()) + "]: " + std::string(event) + "\n";
  // Held lines are complete, time and line end included, so the release appends them as they are
  // and in order.
  if (!run.logReleased) {
    run.heldLogLines.push_back(line);
    return;
  }
  AppendLogLine(run, line);
}

// A name field without its padding blanks.
std::string_view Unpadded(std::string_view field) { return field.substr(0, field.find_last_not_of(' ') + 1); }

std::string NameOf(const EntryOutcome& outcome) { return ShownName(outcome.nameField); }

constexpr std::string_view kLineLeaves = "line leaves FILES.BBS";
constexpr std::string_view kLineStays = "line stays in FILES.BBS";

// The cases whose line leaves FILES.BBS are Moved, CopiedOverExisting and CopiedSourceChanged; in
// the others it stays.
std::string OutcomeText(const EntryOutcome& outcome) {
  const std::string name = NameOf(outcome);
  const std::string copied = name + ", " + ByteCount(outcome.size) + ": recorded, ";
  switch (outcome.fate) {
    case EntryFate::Left:
      return "left " + name + ": in neither directory, " + std::string(kLineStays);
    case EntryFate::Moved:
      return "moved " + copied + "source deleted, " + std::string(kLineLeaves);
    case EntryFate::CopiedOverExisting:
      return "copied over " + copied + "OUTPUTDIR's file replaced, source kept, " + std::string(kLineLeaves);
    case EntryFate::CopiedSourceChanged:
      return "copied " + copied + "source changed since its copy and kept, " + std::string(kLineLeaves);
    case EntryFate::NotFound:
      return "not found " + name + ": not in INPUTDIR, " + std::string(kLineStays);
    case EntryFate::CopyFailed:
    {
      // This text may be empty; its comma is added only when there is something before it.
      const std::string left = LeftSourceText(outcome);
      return "not copied " + name + ": " + (left.empty() ? "" : left + ", ") + "copy result " +
             std::to_string(outcome.copyResult) + ", source kept, " + std::string(kLineStays);
    }
    // Even a recorded entry keeps its line here, because the run ends in the move pass, before the
    // rewrite could drop it.
    case EntryFate::RunEnded:
      return "run ended at " + name + ", " + ByteCount(outcome.size) + ": copied, " +
             (outcome.recorded ? "recorded" : "not recorded") + ", source kept, " + std::string(kLineStays);
  }
  // A fate added to EntryFate needs a case above: getting here is undefined behaviour, not an
  // empty text.
  std::unreachable();
}

}  // namespace

// The sign comes from the seconds and the digits from their absolute value, so an offset under an
// hour west keeps its minus. For -12600 seconds, 210 minutes give "-03:30"; for -1800, "-00:30".
std::string Iso8601Text(const LocalTime& time) {
  const int offsetMinutes = std::abs(time.utcOffsetSeconds) / 60;
  char text[48];
  std::snprintf(text, sizeof text, "%04u-%02u-%02uT%02u:%02u:%02u%c%02d:%02d", unsigned{time.date.year},
                unsigned{time.date.month}, unsigned{time.date.day}, unsigned{time.hour}, unsigned{time.minute},
                unsigned{time.second}, time.utcOffsetSeconds < 0 ? '-' : '+', offsetMinutes / 60, offsetMinutes % 60);
  return text;
}

// Needs the directories from the command line and the loaded entries, so it can be asked only
// after LoadListing. It compares file identity first, then names.
bool LogIsAListedFile(ImportRun& run) {
  const std::optional<HostFileTarget>& log = run.choices.logTarget;
  if (!log) return false;
  // An existing log is matched by the file itself, so it is found even when its own name differs
  // from the listed one.
  if (log->file && EntriesFiles(run).contains(*log->file)) return true;
  // Either lookup may give nothing; the tests below then leave that directory out.
  const auto inputDir = run.dos.files.IdentifyPath(run.arguments.INPUTDIR + "\\");
  const auto outputDir = run.dos.files.IdentifyPath(run.arguments.OUTPUTDIR + "\\");
  // A log yet to be made is a name in INPUTDIR, which the run's lookup of an entry, ignoring case,
  // may find there; in OUTPUTDIR a listed name is where a copy goes, made or not, and would take
  // the log's place.
  const bool listedNamesCount = (!log->file && inputDir && log->directory == *inputDir) ||
                                (outputDir && log->directory == *outputDir);
  if (!listedNamesCount) return false;
  // Padding is cut and case ignored, so a field "A.TXT   " matches a log named "a.txt". A field
  // that leads out of the directory names nothing in it and is passed over.
  return std::ranges::any_of(run.entries.rows, [&](const ListingEntry& entry) {
    return !NameFieldLeavesDirectory(entry.nameField) && EqualIgnoringCase(Unpadded(entry.nameField), log->name);
  });
}

// Calling this again does nothing. RunImport relies on that: it releases once more at the end, for
// runs that stopped before the passes got to it.
void ReleaseLog(ImportRun& run) {
  if (run.logReleased) return;
  run.logReleased = true;
  // The lines go to AppendLogLine, since LogEvent would stamp them a second time.
  for (const std::string& line : std::exchange(run.heldLogLines, {})) AppendLogLine(run, line);
}

// With the log pointer null, the release and the end line that RunImport still asks for write
// nothing. logRefused stays set and gives the usage error status.
void RefuseLog(ImportRun& run) {
  run.logRefused = true;
  run.heldLogLines.clear();
  run.choices.log = nullptr;
}

void LogRunStart(ImportRun& run) {
  LogEvent(run, "start:" + (run.choices.arguments.empty() ? std::string() : " " + ShownBytes(run.choices.arguments)));
}

void LogEntryOutcome(ImportRun& run, const EntryOutcome& outcome) {
  // The text of every entry is built only for a log that takes it.
  if (Logging(run)) LogEvent(run, OutcomeText(outcome));
}

void LogUnlistedUpload(ImportRun& run, const std::string& name) {
  LogEvent(run, "not listed " + ShownBytes(name) + ": in INPUTDIR, but FILES.BBS does not name it; left as it is");
}

void LogWorkWithoutLeases(ImportRun& run, const EntryOutcome& outcome) {
  if (!Logging(run)) return;
  // A settle time of 60 reads "only once at rest for 60 seconds"; 0 means no wait is asked for.
  const std::string rest = outcome.settleSeconds > 0
                               ? "sources are taken only once at rest for " + std::to_string(outcome.settleSeconds) +
                                     " seconds"
                               : "sources are taken as they are (--settle 0)";
  LogEvent(run, "without leases: none to be had on " + NameOf(outcome) +
                    " (not the run's user's own file, or a file system that keeps none); " + rest);
}

void LogEventText(ImportRun& run, std::string_view event) { LogEvent(run, event); }

void LogRunError(ImportRun& run, ActiveReport report, const RunError& error) {
  if (report == ActiveReport::None) {
    LogEvent(run, "report: " + std::string(RunErrorText(error.number)) + " in " + std::string(error.step));
    return;
  }
  // The second line of the report, without its leading blanks and its line end.
  const std::string place = FatalReportLines(report, error.number)[1];
  // Two bytes are cut from each end of the place line: one of 20 bytes gives the 16 from index 2.
  // A change to the layout in FatalReportLines must be matched here.
  LogEvent(run, "fatal report: Error # " + std::to_string(static_cast<int>(error.number)) + " (" +
                    std::string(RunErrorText(error.number)) + ") " + place.substr(2, place.size() - 4));
}

void LogLinesNotCarried(ImportRun& run, std::string_view why) { LogEvent(run, "listing: " + std::string(why)); }

void LogRunEnd(ImportRun& run, RunEnding ending, bool listingRewritten, int exitStatus) {
  std::string event = "end: ";
  switch (ending) {
    case RunEnding::UsageShown:
      event += "no command line, the usage shown";
      break;
    case RunEnding::CommandLineRefused:
      event += "the command line refused";
      break;
    // A run ended by an error gets the same counts, which then cover what it had done up to that
    // point.
    case RunEnding::Complete:
    case RunEnding::EndedByReport: {
      const auto count = [&run](EntryFate fate, std::string_view what) {
        return std::to_string(std::ranges::count(run.outcomes, fate, &EntryOutcome::fate)) + " " + std::string(what);
      };
      using enum EntryFate;
      // The total is counted on its own through HandledByMovePass, not summed from the counts
      // below. Left and RunEnded have no count of their own in the line.
      const auto handled = static_cast<std::size_t>(
          std::ranges::count_if(run.outcomes, [](const EntryOutcome& outcome) { return HandledByMovePass(outcome.fate); }));
      event += std::to_string(handled) + (handled == 1 ? " entry" : " entries") +
               " handled: " + count(Moved, "moved") + ", " + count(CopiedOverExisting, "copied over") + ", " +
               count(CopiedSourceChanged, "copied from a changed source") + ", " + count(NotFound, "not found") +
               ", " + count(CopyFailed, "not copied") + "; ";
      if (const std::size_t unlisted = run.unlistedUploads.size(); unlisted != 0) {
        event += std::to_string(unlisted) + (unlisted == 1 ? " file" : " files") + " in INPUTDIR not listed; ";
      }
      event += std::string("FILES.BBS ") + (listingRewritten ? "rewritten" : "not rewritten");
      // The entries left as changed are part of the total: three finished with one left give "3 of
      // stopped runs finished, 1 of them left as changed".
      if (!run.finished.empty()) {
        const auto left = std::ranges::count(run.finished, FinishFate::LeftChanged, &FinishedEntry::fate);
        event += "; " + std::to_string(run.finished.size()) + " of stopped runs finished, " + std::to_string(left) +
                 " of them left as changed";
      }
      break;
    }
  }
  LogEvent(run, event + "; exit status " + std::to_string(exitStatus));
}

}  // namespace kovalix
