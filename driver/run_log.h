#pragma once

// The run log (--log FILE): each event of a run as one plain line, written as it happens, so that
// the log of a run that is killed shows what it did. A line is the local time (ISO 8601, with its
// offset from UTC), "kovalix[PID]:" and the event, with an LF; bytes that are not printable ASCII
// are shown as \xNN, so a line holds no line end, bell or screen control of its own. Without a
// log each procedure does nothing; after a failed write nothing more is logged, and the run keeps
// the host's words for the failure. Lines are held until the log is released (ReleaseLog).

#include <string>

#include "driver/entry_outcome.h"
#include "driver/exit_status.h"
#include "driver/fatal_reports.h"
#include "driver/import_run.h"
#include "driver/run_error.h"

namespace kovalix {

// Whether the log is, or would be created as, a file of INPUTDIR that the loaded listing names, or
// has a listed name in OUTPUTDIR, where a copy would take its place (by its path's target, links
// followed): the run must not write to it, move it nor copy over it. FILES.BBS and the master
// directory file are refused before the run starts.
[[nodiscard]] bool LogIsAListedFile(ImportRun& run);

// The log is none of the run's files: the lines held until now are written, and later ones as
// they come. Or, refused, it is written nothing at all.
void ReleaseLog(ImportRun& run);
void RefuseLog(ImportRun& run);

// "start: " and the program's arguments as given.
void LogRunStart(ImportRun& run);

// What the move pass did with one entry: its name without the padding, its size once copied, and
// what became of its source and its line.
void LogEntryOutcome(ImportRun& run, const EntryOutcome& outcome);

// A regular file of INPUTDIR that the listing does not name, by its host name: left as it is.
void LogUnlistedUpload(ImportRun& run, const std::string& name);

// That the run works without leases: none was to be had on this source, the first such one, and
// how long sources must then have been at rest.
void LogWorkWithoutLeases(ImportRun& run, const EntryOutcome& outcome);

// An event in the words given: what finishing a stopped run, or an undo, did.
void LogEventText(ImportRun& run, std::string_view event);

// The report that answered a run error: a fatal report's number, text and place, or the standard
// error report's words.
void LogRunError(ImportRun& run, ActiveReport report, const RunError& error);

// "listing: " and why lines another program wrote to FILES.BBS during its rewrite are not in the
// new one.
void LogLinesNotCarried(ImportRun& run, std::string_view why);

// "end: " with the count of each outcome, whether FILES.BBS was rewritten, and the exit status.
void LogRunEnd(ImportRun& run, RunEnding ending, bool listingRewritten, int exitStatus);

// The ISO 8601 text of a local time, to the second, with its offset: 2026-12-24T03:15:00+01:00.
[[nodiscard]] std::string Iso8601Text(const LocalTime& time);

}  // namespace kovalix
