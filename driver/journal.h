#pragma once

// The run's journal (--journal FILE): each step of a run as one line written before the step is
// taken, and one line once it is done, with what it takes to check the step later and to reverse
// it. A line is tab-separated fields: the format's version ("1"), the run ("PID@TIME", the time
// the run began, as the log writes times), the event, then "key=value" fields. A value shows
// printable ASCII as it is, but the backslash as "\\", and every other byte as \xNN, so that it
// holds no tab or line end and gives its bytes back exactly. Without a journal each procedure
// does nothing. A line that cannot be written ends the run before the step it would announce
// (RunError 57), and the run keeps the host's words for the failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/exit_status.h"
#include "driver/import_run.h"
#include "platform/dos/record_removal.h"

namespace kovalix {

// The journal's version of its format, its first field.
inline constexpr std::string_view kJournalFormat = "1";

// "begin": the run's arguments, and the host paths and identities of INPUTDIR, OUTPUTDIR,
// FILES.BBS and the master directory file ("-" for one that is not there), before the run
// creates or changes anything.
void JournalRunStart(ImportRun& run);

// What an entry's "copy" and "record" lines announced, which its later lines are written against:
// the record as it would have been written then, the master directory file it would have gone
// to, and whether the copy takes the place of a file in OUTPUTDIR.
struct AnnouncedMove {
  std::string record;
  HostFileIdentity master;
  bool replaces = false;
};

// "copy", before the entry's copy: its row and name, where the survey found it, its line in
// FILES.BBS (its number and bytes), its source (host path, identity, size, mode, owner, access,
// modification and change times, user attributes, the directory and the name the run's delete
// checks), the copy's host path and the file there that it replaces ("-" for none), with that
// file's mode, owner, times and user attributes and where it is kept beside the journal. It
// announces the copy and, for a source found in INPUTDIR, its delete once it is copied and
// recorded: the delete takes the source only while it is still the file this line describes. In
// the same write follows "record" (see JournalRecord) with the record as it would be written now,
// cut to descriptionWidth; with --sync both are on the disk before the copy takes its name, synced
// as the copy's own data are.
[[nodiscard]] AnnouncedMove JournalCopy(ImportRun& run, std::size_t row, std::string_view source,
                                        const FileSnapshot& snapshot, std::string_view destination,
                                        std::size_t descriptionWidth);

// "copied" with the identity and change time of the copy in place at destination, or
// "not-copied" with the copy's result. Where the copy replaced a file, which its identity alone
// tells apart from the copy, "copied" goes to the journal (with --sync, to the disk) before the
// record is written; another copy, known by its bytes, has its line go with "recorded".
void JournalCopied(ImportRun& run, std::size_t row, const HostFileIdentity& copy, std::string_view destination,
                   const AnnouncedMove& announced);
void JournalNotCopied(ImportRun& run, std::size_t row, int copyResult);

// "record", before the entry's master record is appended where it is not the one announced with
// the copy (another master file opened since, or a new day): the master file's identity and size
// (the record goes at its end, or over a Ctrl-Z there) and the record's bytes; "recorded" once it
// is in the file, with the offset it went to and the bytes it wrote over. Where a delete follows,
// "recorded" goes to the journal before it (unsynced: "copy" announced the delete), so that the
// record's place is there for an undo of a run killed after the delete.
void JournalRecord(ImportRun& run, std::size_t row, std::string_view record, const AnnouncedMove& announced);
void JournalRecorded(ImportRun& run, std::size_t row, bool deleteFollows);

// "deleted", or "source-kept" when the source had changed since its copy and was not deleted.
void JournalSourceDeleted(ImportRun& run, std::size_t row, bool deleted);

// "rewrite", before FILES.BBS is written anew: its identity, every byte the load found in it (the
// listing the rewrite replaces), the lines the rewrite writes, and each line it drops, with its
// place ("dropped=LINE:OFFSET:BYTES", LINE counted from 1, OFFSET in those bytes); "rewritten"
// with the new listing's identity and size once it is in place, or "listing-left" when the
// rewrite left a listing that another program had changed.
void JournalRewrite(ImportRun& run);
void JournalRewritten(ImportRun& run, bool rewritten);

// "finish", before this run finishes the stopped run the journal names run (see stopped_run.h),
// and "finished" once it has, with the count of its entries that it finished or left.
void JournalFinish(ImportRun& run, std::string_view stopped);
void JournalFinished(ImportRun& run, std::string_view stopped, std::size_t entries);

// Names the run as its journal lines will (PID@TIME), once: for an undo, which has no "begin" line,
// and for a run whose first lines finish a stopped undo.
void NameJournalRun(ImportRun& run);

// One line of an undo of the run the journal names target: "undo" before it begins, a line for
// each entry it takes back or leaves (with its row), "records-out" and "listing-back" once those
// are done, and "undone" once it is over. A line that announces is synced with --sync.
void JournalUndoStep(ImportRun& run, std::string_view event, std::string_view target, std::size_t row, bool announces);

// "take-out-records", before an undo of the run target changes the master file: the file's
// identity ("master-id"), the count of records it takes out ("records") and the change, "offset"
// with the bytes from there to the file's end as they are ("before") and as they will be
// ("after"), so that the next undo can finish it where this one is stopped. Synced with --sync.
void JournalRecordsChange(ImportRun& run, std::string_view target, const HostFileIdentity& master,
                          const TailChange& change, std::size_t records);

// "put-back-listing", before an undo of the run target puts FILES.BBS back, with the bytes it puts
// there ("bytes"), so that the next undo can tell whether this one had put them in place.
void JournalListingPutBack(ImportRun& run, std::string_view target, std::string_view bytes);

// "end", with how the run ended and its exit status: the run is over, and nothing of it is left
// for a later run to finish.
void JournalRunEnd(ImportRun& run, RunEnding ending, int exitStatus);

// Whether the run the journal names (see JournalRunProcess) is under way in another process now,
// and so not stopped, whatever its lines show.
[[nodiscard]] bool JournaledRunUnderWay(const ImportRun& run, std::string_view journaled);

// An identity as the journal writes it ("DEVICE:INODE"), appended to text.
void AppendIdentity(std::string& text, const HostFileIdentity& identity);

// Bytes as a journal value shows them (see above).
[[nodiscard]] std::string JournalValue(std::string_view bytes);

}  // namespace kovalix
