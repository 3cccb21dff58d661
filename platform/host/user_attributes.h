#pragma once

// The extended attributes a copy takes with it from its source.

#include <string>
#include <utility>
#include <vector>

namespace kovalix {

// Gives the file open at copy every attribute of the user namespace that the file open at source
// carries, as mv gives them across file systems, but user.DOSATTRIB: a copy has ordinary DOS
// attributes. An attribute that cannot be read or set (no room for it, a file system without
// such attributes, one that changed while it was read) is skipped; nothing is reported.
void CopyUserAttributes(int source, int copy);

// Every attribute of the user namespace that the file at the host path carries (a link there is
// not followed), user.DOSATTRIB included, each name with its value, in the order the host lists
// them; what cannot be read is left out.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> UserAttributesOf(const std::string& path);
// The same, of the file open at fd.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> UserAttributesOfOpen(int fd);

// Gives the file at the host path exactly these attributes of the user namespace: the others it
// carries are removed. What cannot be set is skipped.
void SetUserAttributes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace kovalix
