#pragma once

// A stopped run finished by the next journaled run (--journal): a run on the same directories
// that the journal shows begun and never ended is resumed, inside the next run's directory hold and
// before its load, as a run of its own with the stopped run's arguments and options, so that what
// it moves, records and leaves in FILES.BBS is what it would have done had it never been stopped.
// The resumed run first checks each entry the stopped one had begun against the host: one copied
// and recorded gets its source deleted (by the run's own delete rule: only the file that was
// copied, unchanged) and its line dropped where FILES.BBS still holds it byte for byte; a copy never
// recorded is taken away, so that the resumed run moves the entry anew; nothing is recorded a
// second time. An entry whose copy another program has changed since is left as it is, reported and
// counted. Then it takes the stopped run's survey, move pass and rewrite.

#include <cstdint>
#include <optional>
#include <string_view>

#include "driver/import_run.h"
#include "driver/journal_reading.h"

namespace kovalix {

// Resumes every stopped run that the run's journal shows on this run's INPUTDIR and OUTPUTDIR,
// oldest first, each by its own arguments and options where they still name these directories and
// its master directory file (by this run's otherwise), journaled as a run of its own; keeps in
// run.finished what each did with its entries and, for a dry run's plan (planned), the plan of
// each in run.resumedPlans. Without a journal it does nothing.
void ResumeStoppedRuns(ImportRun& run, bool planned);

// The steps of the stopped run's entries finished, by a run that resumes it, once its listing is
// loaded: marks the entries whose lines it drops or leaves (EntryMark::MovedByStoppedRun,
// LeftByStoppedRun), says on the console what it finished, logs each entry and keeps them in
// run.finished.
void FinishStoppedRun(ImportRun& run, const JournaledRun& stopped);

// Whether the file at destination (a path the run's files take) is the copy that a run which
// never ended made of an entry it had begun: the identity and change time its "copied" line gives;
// where the run stopped before it wrote that line, a file other than the one the copy was to
// replace, holding the source's bytes, while the source at source is unchanged since its copy.
// The finisher and the undo decide by it alike.
[[nodiscard]] bool StoppedCopyIsThere(ImportRun& run, const JournaledEntry& steps, std::string_view source,
                                      std::string_view destination);

// Where the record that a "record" line announced stands in the master file's bytes: at the end
// the line gives, or over a Ctrl-Z just before it, and ending past that end, so that an equal
// record written earlier (a name listed twice) is not taken for it; none when it is not there.
[[nodiscard]] std::optional<std::uint64_t> AnnouncedRecordAt(std::string_view master, const JournalEvent& record);

}  // namespace kovalix
