#include "driver/listing_rewrite.h"

#include <optional>
#include <string>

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

}  // namespace

// The new listing is written beside FILES.BBS and put in its place only once it is whole on the
// disk, so a failure part-way (a full disk) leaves the old listing with every entry. What another
// program did to FILES.BBS meanwhile is not undone: lines it appended are carried over, and a
// listing it replaced or changed in any other way is not rewritten (the entries moved are then
// still listed, and the next run finds them gone).
void RewriteListing(ImportRun& run) {
  TextFileTable& files = run.files;
  CloseEveryFile(files);
  if (WhatPathNames(files, ListingPath(run.arguments), run.listingIdentity) == PathNames::AnotherFile) {
    LeaveChangedListing(run);
    return;
  }
  const TextFile listing = OpenForReplacement(files, ListingPath(run.arguments));
  // A listing that had gone is made again, empty: what is appended to that one is carried over.
  if (const std::optional<HostFileIdentity> madeAgain = TargetMadeAgain(files, listing)) {
    run.listingIdentity = *madeAgain;
    run.listingBytes.clear();
  }
  for (const ListingEntry& entry : run.entries.rows) {
    if (entry.mark != EntryMark::Unplaced) continue;
    WriteText(files, listing, entry.nameField);
    WriteText(files, listing, " ");
    WriteText(files, listing, entry.description);
    WriteText(files, listing, "\r\n");
  }
  // Looked at again as late as can be, right before the new listing takes its place.
  const std::optional<std::string> appended = AppendedSinceLoad(run);
  if (!appended) {
    CloseTextFile(files, listing);
    LeaveChangedListing(run);
    return;
  }
  WriteText(files, listing, *appended);
  CommitReplacement(files, listing);
}

}  // namespace kovalix
