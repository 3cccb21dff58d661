// Tests each entry in INPUTDIR, then each in OUTPUTDIR; a name field that would lead out of the
// directory is never tested.
#include "driver/presence_survey.h"

#include <algorithm>
#include <set>

#include "driver/routine_path.h"
#include "driver/run_log.h"
#include "driver/text_files.h"
#include "fileutil/file_presence.h"

namespace kovalix {

bool NameFieldLeavesDirectory(const std::string& nameField) {
  return std::ranges::any_of(nameField, [](char c) { return c == '\\' || c == '/' || c == ':'; });
}

namespace {

[[nodiscard]] bool IsPresentIn(const DosServices& dos, const std::string& directory, const std::string& nameField) {
  if (NameFieldLeavesDirectory(nameField)) return false;
  UtilityResult result = kUtilitySuccess;
  TestFilePresence(dos, RoutineArgument(EntryPath(directory, nameField)), result);
  return result == kUtilitySuccess;
}

// An entry that a stopped run left marked (see EntryMark) is no longer this run's to test.
void MarkEntriesPresentIn(const DosServices& dos, EntryTable& entries, const std::string& directory, EntryMark mark) {
  for (ListingEntry& entry : entries.rows) {
    if (entry.mark == EntryMark::MovedByStoppedRun || entry.mark == EntryMark::LeftByStoppedRun) continue;
    if (IsPresentIn(dos, directory, entry.nameField)) entry.mark = mark;
  }
}

// What the copies and files of a killed run are named while they have a name of their own.
constexpr std::string_view kLeftoverPrefix = ".kovalix-";

// The files of INPUTDIR that are the run's: those its entries name, FILES.BBS and the master
// directory file.
std::set<HostFileIdentity> RunsOwnFiles(ImportRun& run) {
  std::set<HostFileIdentity> own = EntriesFiles(run);
  own.insert(run.listingIdentity);
  own.insert(OpenFileIdentity(run.files, run.master));
  return own;
}

// Whether a file of INPUTDIR is the log, or the name it will be created under.
bool IsTheLog(const ImportRun& run, const HostFileName& file, const DosResult<HostFileIdentity>& inputDir) {
  const std::optional<HostFileTarget>& log = run.choices.logTarget;
  if (!log) return false;
  if (log->file) return *log->file == file.identity;
  return inputDir.has_value() && log->directory == *inputDir && log->name == file.name;
}

void FindUnlistedUploads(ImportRun& run) {
  const auto files = run.dos.search.ListRegularFiles(run.arguments.INPUTDIR);
  if (!files) return;
  const std::set<HostFileIdentity> own = RunsOwnFiles(run);
  const auto inputDir = run.dos.files.IdentifyPath(run.arguments.INPUTDIR + "\\");
  for (const HostFileName& file : *files) {
    if (own.contains(file.identity) || file.name.starts_with(kLeftoverPrefix) || IsTheLog(run, file, inputDir)) {
      continue;
    }
    run.unlistedUploads.push_back(file.name);
    LogUnlistedUpload(run, file.name);
  }
}

}  // namespace

const std::set<HostFileIdentity>& EntriesFiles(ImportRun& run) {
  if (run.entriesFiles) return *run.entriesFiles;
  std::set<HostFileIdentity>& files = run.entriesFiles.emplace();
  for (const ListingEntry& entry : run.entries.rows) {
    if (NameFieldLeavesDirectory(entry.nameField)) continue;
    if (const auto file = run.dos.files.IdentifyPath(EntryPath(run.arguments.INPUTDIR, entry.nameField))) {
      files.insert(*file);
    }
  }
  return files;
}

// Every entry is tested in INPUTDIR before any is tested in OUTPUTDIR; a file found in both ends
// up marked InOutputDir. An entry found in neither is left, and its outcome says why.
void SurveyPresence(ImportRun& run) {
  MarkEntriesPresentIn(run.dos, run.entries, run.arguments.INPUTDIR, EntryMark::InInputDir);
  MarkEntriesPresentIn(run.dos, run.entries, run.arguments.OUTPUTDIR, EntryMark::InOutputDir);
  for (std::size_t i = 0; i < run.entries.rows.size(); ++i) {
    const ListingEntry& entry = run.entries.rows[i];
    if (entry.mark != EntryMark::Unplaced) continue;
    run.outcomes.push_back(EntryOutcome{.row = i + 1,
                                        .nameField = entry.nameField,
                                        .foundIn = EntryMark::Unplaced,
                                        .fate = EntryFate::Left,
                                        .reason = NameFieldLeavesDirectory(entry.nameField)
                                                      ? EntryReason::NameLeavesDirectory
                                                      : EntryReason::InNeitherDirectory});
  }
  if (run.choices.findUnlisted) FindUnlistedUploads(run);
}

}  // namespace kovalix
