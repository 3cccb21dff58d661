// Tests each entry in INPUTDIR, then each in OUTPUTDIR; a name field that would lead out of the
// directory is never tested.
#include "driver/presence_survey.h"

#include <algorithm>

#include "driver/routine_path.h"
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

void MarkEntriesPresentIn(const DosServices& dos, EntryTable& entries, const std::string& directory, EntryMark mark) {
  for (ListingEntry& entry : entries.rows) {
    if (IsPresentIn(dos, directory, entry.nameField)) entry.mark = mark;
  }
}

}  // namespace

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
}

}  // namespace kovalix
