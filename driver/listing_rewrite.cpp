#include "driver/listing_rewrite.h"

#include "driver/listing_load.h"
#include "driver/run_state.h"
#include "driver/text_files.h"

namespace kovalix {

// The new listing is written beside FILES.BBS and put in its place only once it is whole on the
// disk, so a failure part-way (a full disk) leaves the old listing with every entry.
void RewriteListing() {
  CloseEveryFile();
  const TextFile listing = OpenForReplacement(ListingPath());
  for (const ListingEntry& entry : Entries().rows) {
    if (entry.mark != EntryMark::Unplaced) continue;
    WriteText(listing, entry.nameField);
    WriteText(listing, " ");
    WriteText(listing, entry.description);
    WriteText(listing, "\r\n");
  }
  CommitReplacement(listing);
}

}  // namespace kovalix
