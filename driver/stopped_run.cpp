// Finishes the stopped runs a journal shows: each resumed as a run of its own by its rules, each
// entry's steps read back from its lines, checked against the host as it is now, and completed or
// taken back, never guessed at.
#include "driver/stopped_run.h"

#include <algorithm>
#include <array>
#include <optional>
#include <set>
#include <string_view>

#include "driver/command_line.h"
#include "driver/console_control.h"
#include "driver/exit_status.h"
#include "driver/journal.h"
#include "driver/journal_reading.h"
#include "driver/listing_lines.h"
#include "driver/plan_text.h"
#include "driver/routine_path.h"
#include "driver/run_error.h"
#include "driver/run_import.h"
#include "driver/run_log.h"
#include "driver/run_passes.h"
#include "driver/shown_bytes.h"
#include "driver/text_files.h"
#include "platform/dos/text_end.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

// The source as the stopped run's copy found it, for the delete rule: none when its line lacks a field.
std::optional<FileSnapshot> SourceSnapshot(const JournalEvent& copy) {
  const auto identity = JournalIdentity(copy.Find("source-id"));
  const auto directory = JournalIdentity(copy.Find("source-dir-id"));
  const auto bytes = JournalNumber(copy.Find("size"));
  const auto bits = JournalNumber(copy.Find("mode"), 8);
  const auto change = JournalTime(copy.Find("ctime"));
  const auto dataChange = JournalTime(copy.Find("mtime"));
  const std::string* name = copy.Find("source-name");
  if (!identity || !directory || !bytes || !bits || !change || !dataChange || !name) return std::nullopt;
  return FileSnapshot{.identity = *identity,
                      .size = *bytes,
                      .changeSeconds = change->seconds,
                      .changeNanoseconds = change->nanoseconds,
                      .dataChangeSeconds = dataChange->seconds,
                      .dataChangeNanoseconds = dataChange->nanoseconds,
                      .directory = *directory,
                      .hostName = *name,
                      .mode = static_cast<std::uint32_t>(*bits)};
}

// The runs of the journal that began on these directories, that are not this run, that neither
// ended nor were finished by a later run, nor taken back (or begun to be: a stopped undo is
// finished as an undo), and whose process no longer runs them, oldest first.
std::vector<JournaledRun> StoppedRunsIn(const std::vector<JournalEvent>& events, const ImportRun& run,
                                        const std::string& inputDir, const std::string& outputDir) {
  std::set<std::string> takenBack;
  for (const JournalEvent& event : events) {
    if (const std::string* target = event.Find("run"); event.event == "undo" && target != nullptr) takenBack.insert(*target);
  }
  std::vector<JournaledRun> stopped;
  for (JournaledRun& journaled : JournaledRuns(events)) {
    if (journaled.ended || journaled.finished || journaled.begin->run == run.journalRun) continue;
    if (takenBack.contains(journaled.begin->run)) continue;
    if (JournaledRunUnderWay(run, journaled.begin->run)) continue;
    const std::string* in = journaled.begin->Find("inputdir-id");
    const std::string* out = journaled.begin->Find("outputdir-id");
    if (in != nullptr && out != nullptr && *in == inputDir && *out == outputDir) stopped.push_back(std::move(journaled));
  }
  return stopped;
}

// Whether the two files hold the same bytes, read through the run's files; false when either
// cannot be read.
bool SameBytes(ImportRun& run, std::string_view a, std::string_view b) {
  FileServices& files = run.dos.files;
  const auto first = files.OpenFile(a, OpenAccess::Read);
  if (!first) return false;
  const auto second = files.OpenFile(b, OpenAccess::Read);
  if (!second) {
    (void)files.CloseFile(*first);
    return false;
  }
  std::array<std::uint8_t, 32768> left{};
  std::array<std::uint8_t, 32768> right{};
  bool same = true;
  while (same) {
    const auto got = files.ReadFile(*first, left);
    const auto other = files.ReadFile(*second, right);
    same = got && other && *got == *other && std::equal(left.begin(), left.begin() + *got, right.begin());
    if (!same || *got == 0) break;
  }
  (void)files.CloseFile(*first);
  (void)files.CloseFile(*second);
  return same;
}

// Whether the record is in the master directory file where the stopped run's "record" line
// announced it: the append is whole or not there at all.
bool RecordIsThere(ImportRun& run, const JournaledRun& stopped, const JournalEvent& record) {
  const auto master = JournalIdentity(record.Find("master-id"));
  if (!master) return false;
  std::string held;
  try {
    if (OpenFileIdentity(run.files, run.master) == *master) {
      held = ReadAllBytes(run.files, run.master);
    } else {
      const std::string* path = stopped.begin->Find("master");
      if (path == nullptr) return false;
      const TextFile file = OpenForInput(run.files, *path);
      const bool same = OpenFileIdentity(run.files, file) == *master;
      held = same ? ReadAllBytes(run.files, file) : std::string();
      CloseTextFile(run.files, file);
    }
  } catch (const RunError&) {
    return false;
  }
  return AnnouncedRecordAt(held, record).has_value();
}

// The row of the entry whose line the listing just loaded still holds byte for byte, the stopped
// run's own row first; 0 when none is.
std::size_t RowHolding(const ImportRun& run, std::string_view line, std::size_t stoppedRow) {
  std::size_t found = 0;
  for (const HeldLine& held : run.heldLines) {
    if (held.row == 0 || run.entries.rows[held.row - 1].mark != EntryMark::Unplaced) continue;
    if (HeldBytes(run.listingBytes, held) != line) continue;
    if (held.row == stoppedRow) return held.row;
    if (found == 0) found = held.row;
  }
  return found;
}

// What the steps of one entry leave to do, done; none when they leave nothing (the entry is this
// run's, as if the stopped run had never begun it).
std::optional<FinishFate> FinishEntry(ImportRun& run, const JournaledRun& stopped, const JournaledEntry& steps) {
  const JournalEvent& copy = *steps.copy;
  const std::string nameField = *copy.Find("name");
  const std::string source = EntryPath(run.arguments.INPUTDIR, nameField);
  const std::string destination = EntryPath(run.arguments.OUTPUTDIR, nameField);
  const std::optional<FileSnapshot> copied = SourceSnapshot(copy);
  const std::string* replaces = copy.Find("replaces");
  const bool replacedAFile = replaces == nullptr || *replaces != "-";
  const bool keepsSource = copy.Find("found") == nullptr || *copy.Find("found") != "inputdir";

  const auto now = run.dos.files.IdentifyPath(destination);
  const bool copyThere = StoppedCopyIsThere(run, steps, source, destination);
  const bool recorded = steps.recorded != nullptr || (steps.record != nullptr && RecordIsThere(run, stopped, *steps.record));

  if (!recorded) {
    // A copy that replaced a file in OUTPUTDIR stands in its place: this run copies over it again.
    if (!copyThere || replacedAFile) return std::nullopt;
    const auto snapshot = run.dos.files.TakeFileSnapshot(destination);
    if (snapshot && now && snapshot->identity == *now) {
      const auto deleted = run.dos.files.DeleteUnchangedFile(destination, *snapshot);
      if (deleted && *deleted == UnchangedDelete::Deleted) return FinishFate::CopyTakenAway;
    }
    return FinishFate::LeftChanged;
  }
  if (!copyThere) return FinishFate::LeftChanged;
  if (keepsSource || !copied) return FinishFate::LineDropped;
  // A source gone since: the stopped run's delete went through.
  if (const auto there = run.dos.files.TakeFileSnapshot(source); !there && there.error() == DosError::FileNotFound) {
    return FinishFate::LineDropped;
  }
  // The run's own delete, with its refusals: FILES.BBS and the master directory file, which the
  // run holds open, and a hidden, system or read-only source stay, as they would have.
  try {
    return DeleteCopiedFile(run.files, source, *copied) ? FinishFate::SourceDeleted : FinishFate::SourceChanged;
  } catch (const RunError& error) {
    if (error.number != RunErrorNumber::FileAlreadyOpen && error.number != RunErrorNumber::FileNotFound &&
        error.number != RunErrorNumber::PathFileAccessError) {
      throw;
    }
    return FinishFate::SourceRefused;
  }
}

// Whether the stopped run's lines may still be in FILES.BBS: its new listing was never put in place.
bool ListingStillOld(ImportRun& run, const JournaledRun& stopped) {
  if (stopped.rewritten != nullptr || stopped.listingLeft) return false;
  if (stopped.rewrite == nullptr) return true;
  const auto loaded = JournalIdentity(stopped.rewrite->Find("listing-id"));
  return loaded && *loaded == run.listingIdentity;
}

std::string_view ConsoleWords(FinishFate fate) {
  switch (fate) {
    case FinishFate::SourceDeleted: return ", Errased.";
    case FinishFate::LineDropped: return ", Line Dropped.";
    case FinishFate::SourceChanged: return ", File Changed, Not Errased.";
    case FinishFate::SourceRefused: return ", Not Errased, Delete Refused.";
    case FinishFate::CopyTakenAway: return ", Unrecorded Copy Removed.";
    case FinishFate::LeftChanged: return ", Changed Since, Left As It Is!";
  }
  return {};
}

std::string_view LogWords(FinishFate fate) {
  switch (fate) {
    case FinishFate::SourceDeleted: return "copied and recorded, source deleted now, line leaves FILES.BBS";
    case FinishFate::LineDropped: return "copied and recorded, line leaves FILES.BBS";
    case FinishFate::SourceChanged: return "copied and recorded, source changed since its copy and kept, line leaves FILES.BBS";
    case FinishFate::SourceRefused:
      return "copied and recorded, source kept as the run's delete refuses it (FILES.BBS, the master file, hidden, "
             "system or read-only), line leaves FILES.BBS";
    case FinishFate::CopyTakenAway: return "copied, never recorded: copy taken away, to be moved anew";
    case FinishFate::LeftChanged: return "its copy changed since: left as it is, line stays in FILES.BBS";
  }
  return {};
}

// Whether the arguments name the directories and the master directory file that the stopped run's
// "begin" line names: a run started elsewhere may have given paths that lead elsewhere from here.
bool NameTheSameFiles(ImportRun& run, const RunArguments& arguments, const JournalEvent& begin) {
  const auto sameDirectory = [&](const std::string& path, std::string_view key) {
    const auto identity = run.dos.files.IdentifyPath(path);
    const std::string* journaled = begin.Find(key);
    return identity && journaled != nullptr && IdentityText(*identity) == *journaled;
  };
  const auto master = run.choices.journal->DescribeFile(arguments.READMASTER, false);
  const std::string* journaledMaster = begin.Find("master");
  return sameDirectory(arguments.INPUTDIR, "inputdir-id") && sameDirectory(arguments.OUTPUTDIR, "outputdir-id") &&
         master && journaledMaster != nullptr && master->path == *journaledMaster;
}

// The rules a stopped run is resumed by: its own arguments and options as its "begin" line gives
// them, where they still name its files; this run's otherwise.
struct ResumeRules {
  RunArguments arguments;
  RunChoices choices;
};

ResumeRules RulesOf(ImportRun& run, const JournaledRun& stopped) {
  ResumeRules rules{run.arguments, run.choices};
  // The resumed run's unlisted uploads are this run's too: named once, by this run.
  rules.choices.findUnlisted = false;
  const JournalEvent& begin = *stopped.begin;
  const std::string* text = begin.Find("dos-arguments");
  if (text == nullptr) return rules;
  RunArguments arguments;
  try {
    arguments = ReadRunArguments(*text);
  } catch (const RunError&) {
    return rules;
  }
  if (!NameTheSameFiles(run, arguments, begin)) return rules;
  rules.arguments = std::move(arguments);
  rules.choices.keepLines = begin.Find("keep-lines") != nullptr;
  const auto settle = JournalNumber(begin.Find("settle"));
  rules.choices.settleSeconds = settle ? std::optional(static_cast<std::uint32_t>(*settle)) : std::nullopt;
  return rules;
}

// What the resumed run leaves to the run that resumed it: its log's state, a failure of its
// journal and what it did with the stopped run's entries.
void TakeOver(ImportRun& run, ImportRun& resumed) {
  run.logFailure = resumed.logFailure;
  run.heldLogLines = std::move(resumed.heldLogLines);
  run.logReleased = resumed.logReleased;
  run.logRefused = resumed.logRefused;
  if (resumed.choices.journal == nullptr) {
    run.choices.journal = nullptr;
    run.journalFailure = resumed.journalFailure;
  }
  run.finished.insert(run.finished.end(), resumed.finished.begin(), resumed.finished.end());
}

// What the resumed run finished of the stopped run's entries (nothing when it finished none).
std::string FinishingPlan(const std::vector<FinishedEntry>& finished) {
  if (finished.empty()) return {};
  std::string text = "It finishes what that run had begun:\n";
  for (const FinishedEntry& entry : finished) {
    std::string name = ShownBytes(entry.nameField);
    if (name.size() < 12) name.resize(12, ' ');
    text += "       " + name + "  " + std::string(LogWords(entry.fate)) + "\n";
  }
  return text + "\n";
}

// The plan of the resumed run: by which arguments it goes, what it finishes of the stopped run,
// then its passes, which the run error that ended them, if one did, ends.
std::string ResumedPlan(const ImportRun& resumed, std::vector<ListingLine> lines, const std::optional<RunError>& ending) {
  const std::string& id = resumed.resumes->begin->run;
  std::string text = "First a run resumes the run that the journal shows stopped since " + JournalRunBegan(id) +
                     ", by that run's arguments:\n  " + ShownBytes(DosArgumentsText(resumed.arguments)) +
                     (resumed.choices.keepLines ? " (and --keep-lines)" : "") + "\n\n" + FinishingPlan(resumed.finished);
  if (ending && resumed.pass == RunPass::Load) return text + LoadFailurePlan(resumed.report, *ending, false) + "\n";
  return text + PassesPlan(resumed, std::move(lines), ending) + "\n";
}

// The stopped run resumed, as the run's count-th: journaled under a name of its own, the run's
// own with the count after its process id.
void Resume(ImportRun& run, const JournaledRun& stopped, std::size_t count, bool planned) {
  ResumeRules rules = RulesOf(run, stopped);
  ImportRun resumed(run.dos, std::move(rules.choices));
  resumed.arguments = std::move(rules.arguments);
  resumed.resumes = &stopped;
  NameJournalRun(run);
  const std::size_t at = run.journalRun.find('@');
  resumed.journalRun = run.journalRun.substr(0, at) + "." + std::to_string(count) + run.journalRun.substr(at);
  resumed.logFailure = run.logFailure;
  resumed.heldLogLines = std::move(run.heldLogLines);
  resumed.logReleased = run.logReleased;
  // The lines its load reads, for a dry run's plan of it.
  std::vector<ListingLine> lines;
  std::vector<ListingLine>* const shownLines = planned ? &lines : nullptr;
  // Ended by a journal that takes no more lines, or exhausted storage, which end the run too: its
  // report, and its lines of steps done, which go to the journal with the run's next line.
  const auto endedThere = [&] {
    run.report = resumed.report;
    run.endedInResumedRun = true;
    run.journalLines.append(resumed.journalLines);
    TakeOver(run, resumed);
  };
  RunEnding ending = RunEnding::Complete;
  try {
    (void)TakeThePasses(resumed, shownLines);
    if (shownLines != nullptr) run.resumedPlans += ResumedPlan(resumed, std::move(lines), std::nullopt);
  } catch (const RunError& error) {
    if (shownLines != nullptr) run.resumedPlans += ResumedPlan(resumed, std::move(lines), error);
    if (resumed.choices.journal == nullptr) {
      endedThere();
      throw;
    }
    // Any other run error ends the stopped run where it would have ended it, with its report; the
    // run then goes on to its own passes, as a next run would.
    AnswerAndLog(resumed, error);
    try {
      CloseEveryFile(resumed.files);
    } catch (const RunError&) {
    }
    ending = RunEnding::EndedByReport;
  } catch (...) {
    endedThere();
    throw;
  }
  TakeOver(run, resumed);
  if (resumed.logRefused) ending = RunEnding::EndedByReport;
  JournalRunEnd(resumed, ending,
                resumed.logRefused           ? kUsageErrorStatus
                : resumed.choices.exitStatus ? ExitStatus(ending, resumed.outcomes, resumed.finished)
                                             : 0);
  if (!resumed.journalFailure) return;
  run.journalFailure = resumed.journalFailure;
  run.choices.journal = nullptr;
}

}  // namespace

bool StoppedCopyIsThere(ImportRun& run, const JournaledEntry& steps, std::string_view source,
                        std::string_view destination) {
  FileServices& files = run.dos.files;
  const auto now = files.IdentifyPath(destination);
  if (!now) return false;
  if (steps.copied != nullptr) {
    const std::string* id = steps.copied->Find("copy-id");
    const auto placedChange = JournalTime(steps.copied->Find("copy-ctime"));
    const auto placed = files.TakeFileSnapshot(destination);
    return id != nullptr && IdentityText(*now) == *id &&
           (!placedChange || (placed && placed->changeSeconds == placedChange->seconds &&
                              placed->changeNanoseconds == placedChange->nanoseconds));
  }
  const JournalEvent& copy = *steps.copy;
  const std::string* replaces = copy.Find("replaces");
  if (replaces == nullptr || (*replaces != "-" && *replaces == IdentityText(*now))) return false;
  const std::optional<FileSnapshot> copied = SourceSnapshot(copy);
  const auto sourceNow = files.TakeFileSnapshot(source);
  return copied && sourceNow && *sourceNow == *copied && SameBytes(run, source, destination);
}

std::optional<std::uint64_t> AnnouncedRecordAt(std::string_view master, const JournalEvent& record) {
  const std::string* bytes = record.Find("bytes");
  if (bytes == nullptr || bytes->empty()) return std::nullopt;
  const auto size = JournalNumber(record.Find("master-size"));
  if (!size) {
    const std::size_t at = master.find(*bytes);
    return at == std::string_view::npos ? std::nullopt : std::optional<std::uint64_t>(at);
  }
  // It went at the end the line gives, or over a Ctrl-Z in the last bytes before it.
  for (std::size_t at = master.find(*bytes, CtrlZSearchStart(*size)); at != std::string_view::npos && at <= *size;
       at = master.find(*bytes, at + 1)) {
    if (at + bytes->size() > *size) return at;
  }
  return std::nullopt;
}

void FinishStoppedRun(ImportRun& run, const JournaledRun& stopped) {
  const std::string& id = stopped.begin->run;
  JournalFinish(run, id);
  WriteConsoleText(run.dos.console, "Finishing The Run Stopped Since " + JournalRunBegan(id) + "\r\n");
  const bool linesThere = ListingStillOld(run, stopped);
  std::size_t count = 0;
  for (const std::size_t row : stopped.rows) {
    const JournaledEntry& steps = stopped.entries.at(row);
    if (steps.copy == nullptr || steps.notCopied || steps.copy->Find("name") == nullptr) continue;
    const std::optional<FinishFate> finished = FinishEntry(run, stopped, steps);
    if (!finished) continue;
    const FinishFate fate = *finished;
    const std::string* line = steps.copy->Find("line");
    const std::size_t held = linesThere && line != nullptr ? RowHolding(run, *line, row) : 0;
    const bool leaves = fate != FinishFate::CopyTakenAway && fate != FinishFate::LeftChanged;
    // Nothing to tell of an entry that was done but for the end of its run.
    if (fate == FinishFate::LineDropped && held == 0) continue;
    if (held != 0) {
      run.entries.rows[held - 1].mark = leaves ? EntryMark::MovedByStoppedRun
                                       : fate == FinishFate::LeftChanged ? EntryMark::LeftByStoppedRun
                                                                         : EntryMark::Unplaced;
    }
    const std::string& nameField = *steps.copy->Find("name");
    if (fate == FinishFate::LeftChanged) SoundBell(run.dos.console);
    WriteConsoleText(run.dos.console, "Finished: " + nameField + std::string(ConsoleWords(fate)) + "\r\n");
    LogEventText(run, "finished " + ShownName(nameField) + " of the run " + id + ": " + std::string(LogWords(fate)));
    run.finished.push_back(FinishedEntry{id, nameField, fate});
    ++count;
  }
  JournalFinished(run, id, count);
}

void ResumeStoppedRuns(ImportRun& run, bool planned) {
  if (run.choices.journal == nullptr) return;
  const auto bytes = run.choices.journal->ReadJournal();
  if (!bytes) {
    run.journalFailure = bytes.error();
    run.choices.journal = nullptr;
    throw RunError{RunErrorNumber::DeviceIoError, "journal"};
  }
  const std::vector<JournalEvent> events = ReadJournalLines(*bytes);
  const auto inputDir = run.dos.files.IdentifyPath(run.arguments.INPUTDIR);
  const auto outputDir = run.dos.files.IdentifyPath(run.arguments.OUTPUTDIR);
  if (!inputDir || !outputDir) return;
  std::size_t count = 0;
  for (const JournaledRun& stopped : StoppedRunsIn(events, run, IdentityText(*inputDir), IdentityText(*outputDir))) {
    Resume(run, stopped, ++count, planned);
    if (run.logRefused || run.choices.journal == nullptr) return;
  }
}

}  // namespace kovalix
