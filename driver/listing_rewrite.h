#pragma once

namespace kovalix {

// Closes both files and writes FILES.BBS anew with the entries still unplaced.
void RewriteListing();

}  // namespace kovalix
