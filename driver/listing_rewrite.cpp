// Builds the new listing and puts it in the place of FILES.BBS whole, carrying over what another
// program appended meanwhile and leaving a listing it replaced or changed untouched; an undo puts
// its listing back the same way.
#include "driver/listing_rewrite.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/listing_load.h"
#include "driver/run_log.h"
#include "driver/text_files.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

// FILES.BBS changed by another program is left as that program left it, and the console says so.
void LeaveChangedListing(ImportRun& run) {
  WriteConsoleText(run.dos.console, "FILES.BBS was changed by another program during the run: left as it is.\r\n");
}

// FILES.BBS as the rewrite reads it for the last time: open, and watched for programs that open
// it to write from that read until the new listing has taken its place.
struct LastRead {
  std::optional<TextFile> file;  // none when FILES.BBS had been taken away
  WriterWatch watch = WriterWatch::NotOffered;
  std::string bytes;     // every byte it held then
  std::string appended;  // of them, those another program appended behind the bytes the load found
};

// The last read of the listing at path, for the new listing to carry over what another program
// has appended behind the bytes loaded, while the file is the one loaded (of that identity) and
// still begins with them; nothing when it has been taken away, as the new listing then takes its
// name. None when it has been replaced (a new file put under its name) or changed in any other
// way. A program that has it open for writing is waited for to close it, a few seconds at most.
std::optional<LastRead> ReadListingLastTime(TextFileTable& files, std::string_view path,
                                            const HostFileIdentity& identity, std::string_view loaded) {
  switch (WhatPathNames(files, path, identity)) {
    case PathNames::Nothing: return LastRead{};
    case PathNames::AnotherFile: return std::nullopt;
    case PathNames::TheFile: break;
  }
  LastRead last;
  last.file = OpenForInput(files, path);
  last.watch = WatchForWriters(files, *last.file, WriterWait::Bounded);
  last.bytes = ReadAllBytes(files, *last.file);
  if (OpenFileIdentity(files, *last.file) != identity || !last.bytes.starts_with(loaded)) {
    CloseTextFile(files, *last.file);
    return std::nullopt;
  }
  last.appended = last.bytes.substr(loaded.size());
  return last;
}

// What cannot be carried into the new listing is said on the console and in the log.
void ReportLinesNotCarried(ImportRun& run, const std::string& message, std::string_view why) {
  WriteConsoleText(run.dos.console, message);
  LogLinesNotCarried(run, why);
}

// Lines written to the old listing after its last read, by a program that opened it since (the
// watch saw it) or had it open all along (the wait for it ran out): it is waited for to close the
// file, and what it added is appended to FILES.BBS as it is now. Where it still has the file
// open, its whole lines so far are carried, and what it writes from now on cannot be.
void CarryLateLines(ImportRun& run, std::string_view path, const LastRead& last) {
  TextFileTable& files = run.files;
  const TextFile file = *last.file;
  const bool writerSeen = last.watch == WriterWatch::Watched && WriterOpenedSinceWatched(files, file);
  if (!writerSeen && last.watch != WriterWatch::WriterOpen) {
    CloseTextFile(files, file);
    return;
  }
  // Watched again, the writer's open goes on; one waited for in vain already is only looked at.
  const WriterWatch closed = WatchForWriters(files, file, writerSeen ? WriterWait::Bounded : WriterWait::None);
  const std::string now = ReadAllBytes(files, file);
  CloseTextFile(files, file);
  if (!now.starts_with(last.bytes)) {
    ReportLinesNotCarried(run, "FILES.BBS was changed by another program during its rewrite: the change is not carried into the new one.\r\n",
                          "changed by another program during the rewrite, the change not carried over");
    return;
  }
  std::string late = now.substr(last.bytes.size());
  const bool stillOpen = closed == WriterWatch::WriterOpen;
  // A line its writer has not ended yet would run into the next line appended.
  if (stillOpen) late.resize(late.find_last_of("\r\n") + 1);
  if (!late.empty()) {
    const TextFile listing = OpenForAppend(files, path);
    WriteWholeText(files, listing, late);
    CloseTextFile(files, listing);
  }
  if (stillOpen) {
    ReportLinesNotCarried(run, "FILES.BBS is still held open by another program: lines it adds now are not carried into the new one.\r\n",
                          "still held open by another program, its later lines not carried over");
  }
}

// The DOS program's new listing: the entries still unplaced, each as the load holds it, upper-cased,
// with a blank in the separator's place and CR LF.
std::string UnplacedEntries(const ImportRun& run) {
  std::string text;
  for (const ListingEntry& entry : run.entries.rows) {
    if (LineLeaves(entry.mark)) continue;
    text += entry.nameField + " " + entry.description + "\r\n";
  }
  return text;
}

// With --keep-lines: every line the load read, byte for byte, but the moved entries' and their
// continuation lines, with the line ends mended that would read otherwise now, and then the Ctrl-Z
// that ended the text, with every byte behind it.
std::string KeptListingLines(const ImportRun& run) {
  const std::string_view loaded = run.listingBytes;
  const std::vector<LineKeeping> keeping = KeptLines(loaded, run.heldLines, run.entries);
  std::string text;
  std::size_t linesEnd = 0;
  for (std::size_t i = 0; i < run.heldLines.size(); ++i) {
    const HeldLine& line = run.heldLines[i];
    if (keeping[i].kept) (text += HeldBytes(loaded, line)) += MendedBytes(keeping[i].mend);
    linesEnd = line.offset + line.size;
  }
  return text + std::string(loaded.substr(std::min(linesEnd, loaded.size())));
}

}  // namespace

std::string NewListingLines(const ImportRun& run) {
  return run.choices.keepLines ? KeptListingLines(run) : UnplacedEntries(run);
}

// The new listing is written beside the listing and put in its place only once it is whole on the
// disk, so a failure part-way (a full disk) leaves the old listing with every entry. What another
// program did to the listing meanwhile is not undone: lines it appended are carried over, and a
// listing it replaced or changed in any other way is not rewritten. The new listing is on the disk
// before the old one is read for the last time, so that only the carry-over and the rename lie
// between that read and the new listing in its place; a program that opens the old one to write in
// that time is seen and its lines carried over too.
bool ReplaceListing(ImportRun& run, std::string_view path, HostFileIdentity identity, std::string_view loaded,
                    std::string_view lines) {
  TextFileTable& files = run.files;
  if (WhatPathNames(files, path, identity) == PathNames::AnotherFile) return false;
  const TextFile listing = OpenForReplacement(files, path);
  // A listing that had gone is made again, empty: what is appended to that one is carried over.
  if (const std::optional<HostFileIdentity> madeAgain = TargetMadeAgain(files, listing)) {
    identity = *madeAgain;
    loaded = {};
  }
  WriteText(files, listing, lines);
  CommitReplacementData(files, listing);
  const std::optional<LastRead> last = ReadListingLastTime(files, path, identity, loaded);
  if (!last) {
    CloseTextFile(files, listing);
    return false;
  }
  WriteText(files, listing, last->appended);
  CommitReplacement(files, listing);
  if (last->file) CarryLateLines(run, path, *last);
  return true;
}

// A listing that another program replaced or changed otherwise during the run keeps its entries
// moved, and the next run finds them gone.
bool RewriteListing(ImportRun& run) {
  CloseEveryFile(run.files);
  if (ReplaceListing(run, ListingPath(run.arguments), run.listingIdentity, run.listingBytes, NewListingLines(run))) {
    return true;
  }
  LeaveChangedListing(run);
  return false;
}

}  // namespace kovalix
