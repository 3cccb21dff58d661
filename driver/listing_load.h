#pragma once

namespace kovalix {

// Opens the listing and the master directory file and reads the listing into the entry table.
void LoadListing();

}  // namespace kovalix
