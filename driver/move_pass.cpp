// The move of one entry at a time, with its console text as on DOS: find, copy, record, delete, and
// the outcome of each entry kept for the plan, the exit status and the log.
#include "driver/move_pass.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/console_control.h"
#include "driver/fatal_reports.h"
#include "driver/journal.h"
#include "driver/master_record.h"
#include "driver/routine_path.h"
#include "driver/run_error.h"
#include "driver/run_log.h"
#include "driver/text_files.h"
#include "fileutil/buffered_copy.h"
#include "fileutil/console_text.h"
#include "fileutil/facts_query.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// The copy result as a printed number: its sign place (a blank, or the minus sign), its digits,
// one blank, then the line end.
std::string NumberLine(UtilityResult value) {
  const int number = value;
  return (number < 0 ? "-" : " ") + std::to_string(number < 0 ? -number : number) + " \r\n";
}

// Whether the copy would write over a file the run must keep: one it holds open (the master
// directory file kept in OUTPUTDIR, whose records would then be written over the copy), or one it
// has itself placed in OUTPUTDIR from another source (whose name differs only in case). A copy of
// the same source again, for a name listed twice, replaces its own earlier copy and loses nothing.
EntryReason DestinationToKeep(ImportRun& run, std::string_view destination, const HostFileIdentity& source) {
  const auto file = run.dos.files.IdentifyPath(destination);
  if (!file) return EntryReason::None;
  if (IsHeldOpen(run.files, *file)) return EntryReason::DestinationHeldOpen;
  const auto placed = run.placedCopies.find(*file);
  if (placed != run.placedCopies.end() && placed->second != source) {
    return EntryReason::DestinationPlacedFromAnotherSource;
  }
  return EntryReason::None;
}

// Why the delete of a copied source was refused, from which file it is and the attributes the
// facts query found: the listing or the master directory file, both held open (55), a hidden or
// system file, which the delete does not see (53), or a read-only one (75).
EntryReason DeleteRefusalReason(const ImportRun& run, RunErrorNumber number, const HostFileIdentity& source,
                                std::int16_t attribute) {
  switch (number) {
    case RunErrorNumber::FileAlreadyOpen:
      return source == run.listingIdentity ? EntryReason::SourceIsTheListing : EntryReason::SourceIsTheMasterFile;
    case RunErrorNumber::FileNotFound:
      if ((attribute & (kAttributeHidden | kAttributeSystem)) != 0) return EntryReason::SourceHiddenOrSystem;
      break;
    case RunErrorNumber::PathFileAccessError:
      if ((attribute & kAttributeReadOnly) != 0) return EntryReason::SourceReadOnly;
      break;
    default:
      break;
  }
  return EntryReason::None;
}

// How long the source must have been at rest: as --settle says, or, without it, long enough for a
// source no lease keeps writers off.
std::uint32_t SettleSeconds(const RunChoices& choices, SourceLeaseState lease) {
  if (choices.settleSeconds) return *choices.settleSeconds;
  return lease == SourceLeaseState::NotOffered ? kDefaultSettleSeconds : 0;
}

// Whether the file's data or its status changed less than seconds before now: a file written, cut,
// renamed in or stamped afresh that recently may still be on its way.
bool ChangedWithin(const FileSnapshot& file, HostMoment now, std::uint32_t seconds) {
  const HostMoment changed = std::max(HostMoment{file.changeSeconds, file.changeNanoseconds},
                                      HostMoment{file.dataChangeSeconds, file.dataChangeNanoseconds});
  constexpr std::int64_t kNanoseconds = 1'000'000'000;
  const std::int64_t since = (now.seconds - changed.seconds) * kNanoseconds + (now.nanoseconds - changed.nanoseconds);
  return since < std::int64_t{seconds} * kNanoseconds;
}

// Whether the source stays where it is, with its line, before anything is copied: one another
// program is still writing, one not yet at rest, and one the host would not let the run delete
// after its copy (which would otherwise be copied and recorded on every run). A source read-only
// by its own bits, or the program's own file, keeps the DOS path.
EntryReason SourceToLeave(ImportRun& run, const ListingEntry& entry, const FileSnapshot& source, const SourceHold& hold,
                          EntryOutcome& outcome) {
  if (hold.lease == SourceLeaseState::Unasked) return EntryReason::None;
  outcome.settleSeconds = SettleSeconds(run.choices, hold.lease);
  if (hold.lease == SourceLeaseState::Busy) return EntryReason::SourceBusy;
  if (entry.mark == EntryMark::InInputDir) {
    switch (hold.deleteBar) {
      case DeleteBar::DirectoryPermissions:
        return EntryReason::SourceDirectoryNotWritable;
      case DeleteBar::StickyDirectory:
        return EntryReason::SourceInStickyDirectory;
      case DeleteBar::None:
        break;
    }
  }
  if (outcome.settleSeconds > 0 && ChangedWithin(source, run.dos.clock.Now(), outcome.settleSeconds)) {
    return EntryReason::SourceSettling;
  }
  return EntryReason::None;
}

// The number a copy the move pass refuses itself shows, as the copy would have given it: refused
// access for a source the run may not delete, and otherwise a sharing violation, for a source not
// at rest or a destination the run must keep.
UtilityResult RefusedCopyResult(EntryReason reason) {
  return reason == EntryReason::SourceDirectoryNotWritable || reason == EntryReason::SourceInStickyDirectory
             ? PlatformFailure(DosError::AccessDenied)
             : kCopySharingRefusal;
}

// Deletes the source that was copied, and says so; tells whether it was deleted. A source that
// another program has changed or replaced since stays, and the console says that instead; the entry
// leaves the listing all the same, as its file is in OUTPUTDIR and recorded. A refused delete ends
// the run after ", Errased.", as on DOS, and the outcome says why.
bool DeleteSource(ImportRun& run, std::string_view source, const FileSnapshot& copied, std::int16_t attribute,
                  EntryOutcome& outcome) {
  bool deleted = false;
  try {
    deleted = DeleteCopiedFile(run.files, source, copied);
  } catch (const RunError& error) {
    outcome.reason = DeleteRefusalReason(run, error.number, copied.identity, attribute);
    WriteConsoleText(run.dos.console, ", Errased.\r\n");
    throw;
  }
  WriteConsoleText(run.dos.console, deleted ? ", Errased.\r\n" : ", File Changed, Not Errased.\r\n");
  return deleted;
}

// Records go to the master directory file that READMASTER names: one that another program has put
// a new file in place of (a tool that saves it anew and renames it over the old) or taken away is
// given up, and READMASTER opened again (made again when it is gone).
void KeepMasterNamed(ImportRun& run) {
  const HostFileIdentity& open = OpenFileIdentity(run.files, run.master);
  if (WhatPathNames(run.files, run.arguments.READMASTER, open) == PathNames::TheFile) return;
  CloseTextFile(run.files, run.master);
  run.master = OpenForAppend(run.files, run.arguments.READMASTER);
}

void MoveEntry(ImportRun& run, std::size_t descriptionWidth, std::size_t row, ListingEntry& entry) {
  if (entry.mark != EntryMark::InInputDir && entry.mark != EntryMark::InOutputDir) return;
  ConsoleServices& console = run.dos.console;
  // Nothing else joins the outcomes while this entry is worked on, so the reference stays good.
  EntryOutcome& outcome = run.outcomes.emplace_back(
      EntryOutcome{.row = row, .nameField = entry.nameField, .foundIn = entry.mark});

  // The search path of the query and the source of the copy and the delete are the same text, as
  // the routines take it (with its NUL) and without.
  const std::string sourceArgument = RoutineArgument(EntryPath(run.arguments.INPUTDIR, entry.nameField));
  const std::string_view source = std::string_view(sourceArgument).substr(0, sourceArgument.size() - 1);
  // The search hands back the source as it stands before the copy: only this file, unchanged, is
  // deleted after it, and its size, however large, is the record's.
  FactsQuery facts;
  const DosResult<FileSnapshot> copied = facts.FindFile(run.dos, sourceArgument);
  if (!facts.Found()) {
    SoundBell(console);
    WriteConsoleText(console, "Major Error, Could Not Find File Listed In FILES.BBS, File Skiped!");
    entry.mark = EntryMark::Unplaced;
    outcome.fate = EntryFate::NotFound;
    return;
  }

  // The source is held, under its lease, until the entry is done.
  const SourceHold hold = copied ? run.dos.files.HoldSource(source, *copied) : SourceHold{};
  const std::string destinationArgument = RoutineArgument(EntryPath(run.arguments.OUTPUTDIR, entry.nameField));
  const std::string_view destination = std::string_view(destinationArgument).substr(0, destinationArgument.size() - 1);
  UtilityResult copyResult = 0;
  AnnouncedMove announced;
  if (copied) {
    outcome.withoutLease = hold.lease == SourceLeaseState::NotOffered;
    outcome.reason = DestinationToKeep(run, destination, copied->identity);
    if (outcome.reason == EntryReason::None) outcome.reason = SourceToLeave(run, entry, *copied, hold, outcome);
  }
  if (!copied) {
    // A pattern names no one file, and no file of it is copied.
    if (HasWildcards(entry.nameField)) outcome.reason = EntryReason::Pattern;
    copyResult = PlatformFailure(copied.error());
  } else if (outcome.reason != EntryReason::None) {
    copyResult = RefusedCopyResult(outcome.reason);
  } else {
    announced = JournalCopy(run, row, source, *copied, destination, descriptionWidth);
    const std::int16_t copyMode = 0;
    CopyFileBuffered(run.dos, copyMode, sourceArgument, *copied, destinationArgument, copyResult);
    if (copyResult != 0) JournalNotCopied(run, row, copyResult);
  }
  if (copyResult != 0) {
    PlaceCursor(console, 1, 1);
    console.WriteDisplayText(NumberLine(copyResult));
    entry.mark = EntryMark::Unplaced;
    SoundBell(console);
    WriteConsoleText(console, "Could Not Copy " + entry.nameField + ", File Not Moved!");
    outcome.fate = EntryFate::CopyFailed;
    outcome.copyResult = copyResult;
    return;
  }
  if (const auto placed = run.dos.files.IdentifyPath(destination)) {
    run.placedCopies.insert_or_assign(*placed, copied->identity);
    JournalCopied(run, row, *placed, destination, announced);
  }

  // From here on a run error ends the run on this entry, and its outcome says so until the entry
  // is done.
  outcome.fate = EntryFate::RunEnded;
  outcome.size = copied->size;
  WriteConsoleText(console, "Moving: " + entry.nameField);
  ArmReport(run.report, ActiveReport::WritingReport);
  KeepMasterNamed(run);
  const std::string record =
      MasterRecordText(run.files, run.master, run.arguments, descriptionWidth, run.dos.clock, entry, copied->size);
  JournalRecord(run, row, record, announced);
  WriteWholeText(run.files, run.master, record);
  outcome.recorded = true;
  const bool deleteFollows = entry.mark == EntryMark::InInputDir;
  JournalRecorded(run, row, deleteFollows);
  if (deleteFollows) {
    CommitForMove(run.files, run.master);
    const bool deleted = DeleteSource(run, source, *copied, facts.attribute, outcome);
    JournalSourceDeleted(run, row, deleted);
    outcome.fate = deleted ? EntryFate::Moved : EntryFate::CopiedSourceChanged;
  } else {
    WriteConsoleText(console, ", File Already Existed, Not Errased.\r\n");
    outcome.fate = EntryFate::CopiedOverExisting;
  }
}

}  // namespace

void MoveListedFiles(ImportRun& run) {
  const std::size_t descriptionWidth = DescriptionWidth(run.arguments);
  std::vector<ListingEntry>& rows = run.entries.rows;
  bool withoutLeaseLogged = false;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::size_t outcomesBefore = run.outcomes.size();
    MoveEntry(run, descriptionWidth, i + 1, rows[i]);
    if (run.outcomes.size() == outcomesBefore) continue;
    const EntryOutcome& outcome = run.outcomes.back();
    // The first source the run has no lease on says that the run works without leases.
    if (outcome.withoutLease && !std::exchange(withoutLeaseLogged, true)) LogWorkWithoutLeases(run, outcome);
    LogEntryOutcome(run, outcome);
  }
}

}  // namespace kovalix
