#include "driver/run_plan.h"

#include <algorithm>
#include <string>
#include <utility>

#include "driver/master_record.h"
#include "driver/presence_survey.h"
#include "driver/routine_path.h"
#include "driver/text_files.h"
#include "fileutil/buffered_copy.h"
#include "fileutil/facts_query.h"
#include "fileutil/file_presence.h"
#include "platform/dos_names.h"

namespace kovalix {
namespace {

// The host file a path names; the empty identity, which no host file has, when there is none.
HostFileIdentity IdentityOf(ImportRun& run, const std::string& path) {
  return run.dos.files.IdentifyPath(path).value_or(HostFileIdentity{});
}

bool SameFile(const HostFileIdentity& one, const HostFileIdentity& other) {
  return one != HostFileIdentity{} && one == other;
}

// A search in a directory that does not exist, or is a file, fails as path not found; so does
// every copy into it.
bool IsSearchableDirectory(ImportRun& run, const std::string& directory) {
  UtilityResult result = kUtilitySuccess;
  TestFilePresence(run.dos, RoutineArgument(EntryPath(directory, "*.*")), result);
  return result != PlatformFailure(DosError::PathNotFound);
}

// What the planning of the entries carries from one entry to the next.
struct EntryPlanning {
  ImportRun& run;
  std::size_t descriptionWidth = 0;
  bool outputIsDirectory = true;
  HostFileIdentity listing;
  // The files moved so far: gone from INPUTDIR for every later entry.
  std::vector<HostFileIdentity> moved;
  // The names in OUTPUTDIR copied to so far, without their padding blanks.
  std::vector<std::string> placed;
};

std::string WithoutPadding(const std::string& nameField) { return nameField.substr(0, nameField.find_last_not_of(' ') + 1); }

// Whether the copy could open the source: a link, device, pipe or socket it refuses. Opened for
// reading and closed again, a regular file is left as it was.
bool OpensAsCopySource(ImportRun& run, const std::string& source) {
  const auto opened = run.dos.files.OpenCopySource(RoutineArgument(source), nullptr);
  if (opened) (void)run.dos.files.CloseFile(*opened);
  return opened || opened.error() != DosError::AccessDenied;
}

bool TakesCopyName(ImportRun& run, const std::string& destination) {
  const auto checked = run.dos.files.CheckCopyDestination(RoutineArgument(destination));
  return checked || checked.error() != DosError::AccessDenied;
}

// In the order the move pass and the copy meet them.
std::optional<CopyRefusal> CopyRefusalOf(EntryPlanning& planning, const ListingEntry& entry, const FactsQuery& facts,
                                         const std::string& source, const HostFileIdentity& sourceFile) {
  const std::string destination = EntryPath(planning.run.arguments.OUTPUTDIR, entry.nameField);
  if (NamesFileHeldOpen(planning.run.files, destination)) return CopyRefusal::HeldOpenDestination;
  if (std::ranges::find(planning.placed, WithoutPadding(entry.nameField)) != planning.placed.end()) {
    return CopyRefusal::PlacedBefore;
  }
  if ((facts.attribute & kAttributeDirectory) != 0) return CopyRefusal::Directory;
  if (!OpensAsCopySource(planning.run, source)) return CopyRefusal::NoRegularSource;
  if (SameFile(IdentityOf(planning.run, destination), sourceFile)) return CopyRefusal::OwnSource;
  if (!planning.outputIsDirectory) return CopyRefusal::NoOutputDir;
  if (!TakesCopyName(planning.run, destination)) return CopyRefusal::NoRegularDestination;
  return std::nullopt;
}

// In the order the delete meets them.
std::optional<DeleteRefusal> DeleteRefusalOf(EntryPlanning& planning, const std::string& source,
                                             const FactsQuery& facts, const HostFileIdentity& sourceFile) {
  if (NamesFileHeldOpen(planning.run.files, source)) {
    return SameFile(sourceFile, planning.listing) ? DeleteRefusal::Listing : DeleteRefusal::MasterFile;
  }
  if ((facts.attribute & (kAttributeHidden | kAttributeSystem)) != 0) return DeleteRefusal::HiddenOrSystem;
  if ((facts.attribute & kAttributeReadOnly) != 0) return DeleteRefusal::ReadOnly;
  return std::nullopt;
}

// What the move pass, with its facts query, copy, record and delete, would do with one entry, in
// the order the pass meets each outcome.
void PlanEntry(EntryPlanning& planning, PlannedLine& planned) {
  const ListingEntry& entry = *planned.entry;
  if (NameFieldLeavesDirectory(entry.nameField)) {
    planned.action = PlannedAction::RefuseName;
    planned.nameRefusal = NameRefusal::Separator;
    return;
  }
  if (entry.mark == EntryMark::Unplaced) {
    planned.action = PlannedAction::LeaveInNeither;
    return;
  }
  const std::string source = EntryPath(planning.run.arguments.INPUTDIR, entry.nameField);
  FactsQuery facts;
  facts.FindFirst(planning.run.dos, RoutineArgument(source));
  if (!facts.Found()) {
    planned.action = PlannedAction::SkipOnlyInOutputDir;
    return;
  }
  const HostFileIdentity sourceFile = IdentityOf(planning.run, source);
  if (std::ranges::any_of(planning.moved, [&](const HostFileIdentity& file) { return SameFile(file, sourceFile); })) {
    planned.action = PlannedAction::SkipMovedBefore;
    return;
  }
  if (HasWildcards(entry.nameField)) {
    planned.action = PlannedAction::RefuseName;
    planned.nameRefusal = NameRefusal::Pattern;
    return;
  }
  if (const auto refusal = CopyRefusalOf(planning, entry, facts, source, sourceFile)) {
    planned.action = PlannedAction::FailCopy;
    planned.copyRefusal = *refusal;
    return;
  }
  // The search holds a size in 32 bits; the file's true size is the record's, however large.
  const auto file = planning.run.dos.files.TakeFileSnapshot(source);
  planned.size = file ? file->size : static_cast<std::uint32_t>(facts.size);
  planning.placed.push_back(WithoutPadding(entry.nameField));
  planned.recordBreaksLine = RecordBreaksLine(planning.descriptionWidth, entry, planned.size);
  if (entry.mark == EntryMark::InOutputDir) {
    planned.action = PlannedAction::CopyOver;
    return;
  }
  planned.action = PlannedAction::Move;
  planned.endsRun = DeleteRefusalOf(planning, source, facts, sourceFile);
  planning.moved.push_back(sourceFile);
}

}  // namespace

UtilityResult CopyRefusalResult(CopyRefusal refusal) {
  switch (refusal) {
    case CopyRefusal::HeldOpenDestination:
    case CopyRefusal::PlacedBefore:
    case CopyRefusal::OwnSource:
      return kCopySharingRefusal;
    case CopyRefusal::Directory:
    case CopyRefusal::NoRegularSource:
    case CopyRefusal::NoRegularDestination:
      return PlatformFailure(DosError::AccessDenied);
    case CopyRefusal::NoOutputDir:
      return PlatformFailure(DosError::PathNotFound);
  }
  std::unreachable();
}

RunErrorNumber DeleteRefusalError(DeleteRefusal refusal) {
  switch (refusal) {
    case DeleteRefusal::Listing:
    case DeleteRefusal::MasterFile:
      return RunErrorNumber::FileAlreadyOpen;
    case DeleteRefusal::HiddenOrSystem:
      return RunErrorNumber::FileNotFound;
    case DeleteRefusal::ReadOnly:
      return RunErrorNumber::PathFileAccessError;
  }
  std::unreachable();
}

RunPlan PlanRun(ImportRun& run, ListingReading reading) {
  RunPlan plan;
  FactsQuery listing;
  listing.FindFirst(run.dos, RoutineArgument(ListingPath(run.arguments)));
  plan.listingBytes = static_cast<std::uint32_t>(listing.size);
  plan.listingReadOnly = (listing.attribute & kAttributeReadOnly) != 0;
  plan.masterPresent = reading.masterPresent;
  EntryPlanning planning{run, DescriptionWidth(run.arguments), IsSearchableDirectory(run, run.arguments.OUTPUTDIR),
                         IdentityOf(run, ListingPath(run.arguments)), {}, {}};
  std::size_t row = 0;
  for (ListingLine& line : reading.lines) {
    PlannedLine& planned = plan.lines.emplace_back();
    planned.line = std::move(line);
    if (!planned.line.isEntry) continue;
    planned.entry = &run.entries.rows[row++];
    if (plan.endingLine) {
      planned.action = PlannedAction::NotReached;
      continue;
    }
    PlanEntry(planning, planned);
    if (planned.endsRun) plan.endingLine = plan.lines.size() - 1;
  }
  return plan;
}

}  // namespace kovalix
