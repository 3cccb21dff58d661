#pragma once

// A file's access ACL (system.posix_acl_access) as a copy takes it from its source: the source's
// own entries or none, never those of the copy's directory's default ACL.

#include <sys/types.h>

#include <expected>
#include <string>
#include <string_view>

namespace kovalix {

// The extended attribute that holds a file's access ACL.
inline constexpr std::string_view kAccessAclName = "system.posix_acl_access";

// Whether the directory open at fd (AT_FDCWD: at path) has a default ACL, which the files made in it
// take as their access ACL; true too when that cannot be told.
[[nodiscard]] bool HasDefaultAcl(int fd, const std::string& path);

// The access ACL of the open file, as the bytes of its attribute; empty when it has none beyond its
// permission bits, or its file system keeps none. The host's errno otherwise.
[[nodiscard]] std::expected<std::string, int> ReadAccessAcl(int fd);
[[nodiscard]] std::expected<std::string, int> ReadAccessAcl(const std::string& path);

// Gives the open file the access ACL (none for an empty one), in place of the one it took from its
// directory's default ACL when it was made. 0, or the host's errno: EOPNOTSUPP where the file's file
// system keeps no ACLs, and the file then has its permission bits alone.
[[nodiscard]] int GiveAccessAcl(int fd, const std::string& acl);

// What an access ACL gives the file's owning group itself (its group entry, within the mask), as
// the group bits of a mode: all a copy without the ACL may give its group.
[[nodiscard]] mode_t OwningGroupBits(const std::string& acl);

}  // namespace kovalix
