// Builds the new listing and puts it in the place of FILES.BBS whole, carrying over what another
// program appended meanwhile and leaving a listing it replaced or changed untouched.
#include "driver/listing_rewrite.h"

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "driver/listing_load.h"
#include "driver/text_files.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

// FILES.BBS changed by another program is left as that program left it, and the console says so.
void LeaveChangedListing(ImportRun& run) {
  WriteConsoleText(run.dos.console, "FILES.BBS was changed by another program during the run: left as it is.\r\n");
}

// What the new listing carries over from FILES.BBS as it is now: the bytes another program has
// appended behind those the load found, while the file is the one loaded and still begins with
// them; nothing when it has been taken away, as the new listing then takes its name. None when
// it has been replaced (a new file put under its name) or changed in any other way.
std::optional<std::string> AppendedSinceLoad(ImportRun& run) {
  const std::string path = ListingPath(run.arguments);
  switch (WhatPathNames(run.files, path, run.listingIdentity)) {
    case PathNames::Nothing: return std::string();
    case PathNames::AnotherFile: return std::nullopt;
    case PathNames::TheFile: break;
  }
  const TextFile listing = OpenForInput(run.files, path);
  const std::string now = ReadAllBytes(run.files, listing);
  const bool same = OpenFileIdentity(run.files, listing) == run.listingIdentity;
  CloseTextFile(run.files, listing);
  if (!same || !now.starts_with(run.listingBytes)) return std::nullopt;
  return now.substr(run.listingBytes.size());
}

// The DOS program's new listing: the entries still unplaced, each as the load holds it, upper-cased,
// with a blank in the separator's place and CR LF.
std::string UnplacedEntries(const ImportRun& run) {
  std::string text;
  for (const ListingEntry& entry : run.entries.rows) {
    if (entry.mark != EntryMark::Unplaced) continue;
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

// The new listing is written beside FILES.BBS and put in its place only once it is whole on the
// disk, so a failure part-way (a full disk) leaves the old listing with every entry. What another
// program did to FILES.BBS meanwhile is not undone: lines it appended are carried over, and a
// listing it replaced or changed in any other way is not rewritten (the entries moved are then
// still listed, and the next run finds them gone).
bool RewriteListing(ImportRun& run) {
  TextFileTable& files = run.files;
  CloseEveryFile(files);
  const std::string newLines = NewListingLines(run);
  if (WhatPathNames(files, ListingPath(run.arguments), run.listingIdentity) == PathNames::AnotherFile) {
    LeaveChangedListing(run);
    return false;
  }
  const TextFile listing = OpenForReplacement(files, ListingPath(run.arguments));
  // A listing that had gone is made again, empty: what is appended to that one is carried over.
  if (const std::optional<HostFileIdentity> madeAgain = TargetMadeAgain(files, listing)) {
    run.listingIdentity = *madeAgain;
    run.listingBytes.clear();
  }
  WriteText(files, listing, newLines);
  // Looked at again as late as can be, right before the new listing takes its place.
  const std::optional<std::string> appended = AppendedSinceLoad(run);
  if (!appended) {
    CloseTextFile(files, listing);
    LeaveChangedListing(run);
    return false;
  }
  WriteText(files, listing, *appended);
  CommitReplacement(files, listing);
  return true;
}

}  // namespace kovalix
