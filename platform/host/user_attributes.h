#pragma once

// The extended attributes a copy takes with it from its source.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovalix {

// The names of the extended attributes the file open at fd carries, NUL-separated as the host
// lists them (its access ACL's among them, where it has one); empty when they cannot be listed.
[[nodiscard]] std::optional<std::vector<char>> AttributeNamesOf(int fd);
// Whether the NUL-separated names hold name.
[[nodiscard]] bool NamesHold(const std::vector<char>& names, std::string_view name);

// Gives the file open at copy every attribute of the user namespace among the names that the file
// open at source carries (AttributeNamesOf), as mv gives them across file systems, but
// user.DOSATTRIB: a copy has ordinary DOS attributes. An attribute that cannot be read or set (no
// room for it, a file system without such attributes, one that changed while it was read) is
// skipped; nothing is reported.
void CopyUserAttributes(int source, const std::vector<char>& names, int copy);

// Every attribute of the user namespace that the file at the host path carries (a link there is
// not followed), user.DOSATTRIB included, each name with its value, in the order the host lists
// them; what cannot be read is left out.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> UserAttributesOf(const std::string& path);
// The same, of the file open at fd.
[[nodiscard]] std::vector<std::pair<std::string, std::string>> UserAttributesOfOpen(int fd);

// Gives the file at the host path exactly these attributes of the user namespace: the others it
// carries are removed. What cannot be set is skipped.
void SetUserAttributes(const std::string& path, const std::vector<std::pair<std::string, std::string>>& attributes);
// The same, to the file open at fd.
void SetUserAttributesOfOpen(int fd, const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace kovalix
