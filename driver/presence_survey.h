#pragma once

// The presence survey: before anything is moved, where each entry's file lies.

#include <set>
#include <string>

#include "driver/import_run.h"

namespace kovalix {

// The name field comes from the listing, outside input. One holding a separator or a drive colon
// would make the joined path name a file outside the directory searched, and the move pass would
// then copy and delete there; such an entry counts as absent.
[[nodiscard]] bool NameFieldLeavesDirectory(const std::string& nameField);

// The files of INPUTDIR that the entries name, as their lookups find them (a case twin of a listed
// name is none of them), looked up once a run.
[[nodiscard]] const std::set<HostFileIdentity>& EntriesFiles(ImportRun& run);

// Marks every entry by where its file lies: INPUTDIR, OUTPUTDIR, or neither; for each one left
// in neither, adds its outcome to the run's. When the run's choices ask, it also names the
// unlisted uploads: the regular files of INPUTDIR that no entry names, but the run's own
// (FILES.BBS, the master directory file, the log, a ".kovalix-" leftover), each logged.
void SurveyPresence(ImportRun& run);

}  // namespace kovalix
