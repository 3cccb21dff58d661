#include "driver/run_plan.h"

#include <algorithm>
#include <string>

#include "driver/master_record.h"
#include "driver/presence_survey.h"
#include "driver/routine_path.h"
#include "driver/text_files.h"
#include "fileutil/buffered_copy.h"
#include "fileutil/facts_query.h"
#include "fileutil/file_presence.h"

namespace kovalix {
namespace {

bool HoldsPattern(const std::string& nameField) { return nameField.find_first_of("?*") != std::string::npos; }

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

// What the move pass and its copy, record and delete would do with one entry that the survey saw,
// in their order.
class EntryPlanner {
 public:
  EntryPlanner(ImportRun& run, bool outputIsDirectory)
      : run_(run),
        outputIsDirectory_(outputIsDirectory),
        listing_(IdentityOf(run, ListingPath(run.arguments))) {}

  void Plan(PlannedLine& planned) {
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
    const std::string source = EntryPath(run_.arguments.INPUTDIR, entry.nameField);
    FactsQuery facts;
    facts.FindFirst(run_.dos, RoutineArgument(source));
    if (!facts.Found()) {
      planned.action = PlannedAction::SkipOnlyInOutputDir;
      return;
    }
    const auto sourceFile = IdentityOf(run_, source);
    if (std::ranges::any_of(moved_, [&](const HostFileIdentity& file) { return SameFile(file, sourceFile); })) {
      planned.action = PlannedAction::SkipMovedBefore;
      return;
    }
    if (HoldsPattern(entry.nameField)) {
      planned.action = PlannedAction::RefuseName;
      planned.nameRefusal = NameRefusal::Pattern;
      return;
    }
    if (const auto refusal = CopyRefusalOf(entry, facts, sourceFile)) {
      planned.action = PlannedAction::FailCopy;
      planned.copyRefusal = *refusal;
      return;
    }
    planned.size = facts.size;
    planned.recordBreaksLine = RecordBreaksLine(run_.arguments, entry, facts.size);
    if (entry.mark == EntryMark::InOutputDir) {
      planned.action = PlannedAction::CopyOver;
      return;
    }
    planned.action = PlannedAction::Move;
    planned.endsRun = DeleteRefusalOf(source, facts, sourceFile);
    moved_.push_back(sourceFile);
  }

 private:
  // In the order the move pass and the copy meet them.
  std::optional<CopyRefusal> CopyRefusalOf(const ListingEntry& entry, const FactsQuery& facts,
                                           const HostFileIdentity& sourceFile) {
    const std::string destination = EntryPath(run_.arguments.OUTPUTDIR, entry.nameField);
    if (NamesFileHeldOpen(run_.files, destination)) return CopyRefusal::HeldOpenDestination;
    if ((facts.attribute & kAttributeDirectory) != 0) return CopyRefusal::Directory;
    if (SameFile(IdentityOf(run_, destination), sourceFile)) return CopyRefusal::OwnSource;
    if (!outputIsDirectory_) return CopyRefusal::NoOutputDir;
    return std::nullopt;
  }

  // In the order the delete meets them.
  std::optional<DeleteRefusal> DeleteRefusalOf(const std::string& source, const FactsQuery& facts,
                                               const HostFileIdentity& sourceFile) {
    if (NamesFileHeldOpen(run_.files, source)) {
      return SameFile(sourceFile, listing_) ? DeleteRefusal::Listing : DeleteRefusal::MasterFile;
    }
    if ((facts.attribute & (kAttributeHidden | kAttributeSystem)) != 0) return DeleteRefusal::HiddenOrSystem;
    if ((facts.attribute & kAttributeReadOnly) != 0) return DeleteRefusal::ReadOnly;
    return std::nullopt;
  }

  ImportRun& run_;
  const bool outputIsDirectory_;
  const HostFileIdentity listing_;
  // The files moved so far: gone from INPUTDIR for every later entry.
  std::vector<HostFileIdentity> moved_;
};

}  // namespace

UtilityResult CopyRefusalResult(CopyRefusal refusal) {
  switch (refusal) {
    case CopyRefusal::HeldOpenDestination:
    case CopyRefusal::OwnSource:
      return kCopySharingRefusal;
    case CopyRefusal::Directory:
      return PlatformFailure(DosError::AccessDenied);
    case CopyRefusal::NoOutputDir:
      return PlatformFailure(DosError::PathNotFound);
  }
  return kCopySharingRefusal;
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
  return RunErrorNumber::FileNotFound;
}

RunPlan PlanRun(ImportRun& run, ListingReading reading) {
  RunPlan plan;
  FactsQuery listing;
  listing.FindFirst(run.dos, RoutineArgument(ListingPath(run.arguments)));
  plan.listingBytes = static_cast<std::uint32_t>(listing.size);
  plan.masterPresent = reading.masterPresent;
  EntryPlanner planner(run, IsSearchableDirectory(run, run.arguments.OUTPUTDIR));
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
    planner.Plan(planned);
    if (planned.endsRun) plan.endingLine = plan.lines.size() - 1;
  }
  return plan;
}

}  // namespace kovalix
