#include "driver/listing_rewrite.h"

#include "driver/listing_load.h"
#include "driver/text_files.h"

namespace kovalix {

// The new listing is written beside FILES.BBS and put in its place only once it is whole on the
// disk, so a failure part-way (a full disk) leaves the old listing with every entry.
void RewriteListing(ImportRun& run) {
  TextFileTable& files = run.files;
  CloseEveryFile(files);
  const TextFile listing = OpenForReplacement(files, ListingPath(run.arguments));
  for (const ListingEntry& entry : run.entries.rows) {
    if (entry.mark != EntryMark::Unplaced) continue;
    WriteText(files, listing, entry.nameField);
    WriteText(files, listing, " ");
    WriteText(files, listing, entry.description);
    WriteText(files, listing, "\r\n");
  }
  CommitReplacement(files, listing);
}

}  // namespace kovalix
