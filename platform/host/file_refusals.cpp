// The refusals on the host: a copy takes the name of no link, dangling or not, and of no file but a
// writable ordinary one; a delete removes only a visible, writable, ordinary file.
#include "platform/host/file_refusals.h"

#include <fcntl.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_types.h"
#include "platform/host/attributes.h"

namespace kovalix {
namespace {

[[nodiscard]] bool IsLink(const HostDirectory& directory, std::string_view name) {
  struct stat status {};
  return ::fstatat(directory.fd, directory.Reach(name).c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

}  // namespace

bool NameHeldByDanglingLink(DirectoryIndex& index, const HostEntry& entry) {
  auto names = index.NamesOf(entry.directory);
  if (!names) return IsLink(entry.directory, entry.name);
  // Names read at the directory's present change time hold the exact name if anything does, so
  // only then is it looked at; names that may miss a change of their last tick prove nothing.
  const DirectoryNames::Twins twins = (*names)->TwinsOf(entry.name);
  if ((twins.exact || (*names)->MayMissChanges()) && IsLink(entry.directory, entry.name)) return true;
  return twins.first && *twins.first != entry.name && IsLink(entry.directory, *twins.first);
}

DosStatus CopyDestinationRefusal(DirectoryIndex& index, const HostEntry& entry) {
  // The lookup's status is the name's own unless it found a link, and a link is refused.
  if (entry.nameIsLink) return std::unexpected(DosError::AccessDenied);
  if (entry.Exists()) {
    if (!S_ISREG(entry.status->st_mode) || IsReadOnly(*entry.status)) return std::unexpected(DosError::AccessDenied);
    return {};
  }
  if (NameHeldByDanglingLink(index, entry)) return std::unexpected(DosError::AccessDenied);
  return {};
}

DosStatus DeleteRefusal(const struct stat& named, std::uint8_t attributes) {
  if (S_ISDIR(named.st_mode)) return std::unexpected(DosError::FileNotFound);
  if (!S_ISREG(named.st_mode)) return std::unexpected(DosError::AccessDenied);
  if ((attributes & (kAttributeHidden | kAttributeSystem)) != 0) return std::unexpected(DosError::FileNotFound);
  if ((attributes & kAttributeReadOnly) != 0) return std::unexpected(DosError::AccessDenied);
  return {};
}

}  // namespace kovalix
