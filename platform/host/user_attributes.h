#pragma once

// The extended attributes a copy takes with it from its source.

namespace kovalix {

// Gives the file open at copy every attribute of the user namespace that the file open at source
// carries, as mv gives them across file systems, but user.DOSATTRIB: a copy has ordinary DOS
// attributes. An attribute that cannot be read or set (no room for it, a file system without
// such attributes, one that changed while it was read) is skipped; nothing is reported.
void CopyUserAttributes(int source, int copy);

}  // namespace kovalix
