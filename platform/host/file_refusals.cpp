// The refusals on the host: the manager's device is no file, a copy takes the name of no link,
// dangling or not, and of no file but a writable ordinary one; a delete removes only a visible,
// writable, ordinary file, and only where the directory lets the program's user remove it.
#include "platform/host/file_refusals.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/dos_types.h"
#include "platform/host/attributes.h"

namespace kovalix {
namespace {

[[nodiscard]] bool IsLink(HostActions& actions, const HostDirectory& directory, std::string_view name) {
  struct stat status {};
  return actions.Status(directory.fd, directory.Reach(name).c_str(), status, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(status.st_mode);
}

// Whether the program has the capability in its effective set; its set does not change during a run.
[[nodiscard]] bool HasCapability(unsigned capability) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
  if (::syscall(SYS_capget, &header, data) != 0) return ::geteuid() == 0;
  return ((data[capability / 32].effective >> (capability % 32)) & 1U) != 0;
}

}  // namespace

DosResult<DosPath> ParseFilePath(const DirectoryIndex& index, std::string_view text) {
  DosResult<DosPath> path = index.Parse(text);
  if (path && IsExpandedMemoryDevice(*path)) return std::unexpected(DosError::FileNotFound);
  return path;
}

DosStatus OpenRefusal(const struct stat& status, OpenAccess access) {
  if (!S_ISREG(status.st_mode) || (access != OpenAccess::Read && IsReadOnly(status))) {
    return std::unexpected(DosError::AccessDenied);
  }
  return {};
}

DosStatus CreateAttributesRefusal(std::uint8_t attribute) {
  constexpr std::uint8_t kCreatable = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;
  if ((attribute & ~kCreatable) != 0) return std::unexpected(DosError::AccessDenied);
  return {};
}

bool NameHeldByDanglingLink(DirectoryIndex& index, const HostEntry& entry) {
  auto names = index.NamesOf(entry.directory);
  if (!names) return IsLink(index.Actions(), entry.directory, entry.name);
  // Names read at the directory's present change time hold the exact name if anything does, so
  // only then is it looked at; names that may miss a change of their last tick prove nothing.
  const DirectoryNames::Twins twins = (*names)->TwinsOf(entry.name);
  if ((twins.exact || (*names)->MayMissChanges()) && IsLink(index.Actions(), entry.directory, entry.name)) return true;
  return twins.first && *twins.first != entry.name && IsLink(index.Actions(), entry.directory, *twins.first);
}

DosStatus CopyDestinationRefusal(DirectoryIndex& index, const HostEntry& entry) {
  // The lookup's status is the name's own unless it found a link, and a link is refused.
  if (entry.nameIsLink) return std::unexpected(DosError::AccessDenied);
  if (entry.Exists()) {
    return OpenRefusal(*entry.status, OpenAccess::Write);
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

namespace {

// The host's own rule for removing names from the directory: its permissions, its ACL, the
// program's capabilities.
[[nodiscard]] bool NamesRemovable(const HostDirectory& directory) {
  return ::faccessat(directory.fd, directory.Reach("").c_str(), W_OK | X_OK, AT_EACCESS) == 0 ||
         (errno != EACCES && errno != EPERM);
}

}  // namespace

DeleteBar DeleteBarOf(const HostDirectory& directory, const struct stat& named, std::uint8_t attributes,
                      DirectoryFacts* facts) {
  if (!DeleteRefusal(named, attributes)) return DeleteBar::None;
  const bool removable = facts != nullptr && facts->namesRemovable ? *facts->namesRemovable : NamesRemovable(directory);
  if (facts != nullptr) facts->namesRemovable = removable;
  if (!removable) return DeleteBar::DirectoryPermissions;
  // The user and the capabilities stay what they were for the whole run.
  static const uid_t user = ::geteuid();
  static const bool mayRemoveOthers = HasCapability(CAP_FOWNER);
  if (named.st_uid == user || mayRemoveOthers) return DeleteBar::None;
  struct stat status{};
  if (::fstatat(directory.fd, directory.Reach("").c_str(), &status, 0) != 0) return DeleteBar::None;
  if ((status.st_mode & S_ISVTX) != 0 && status.st_uid != user) return DeleteBar::StickyDirectory;
  return DeleteBar::None;
}

DosStatus ReplacementRefusal(const ReplacedFile& replaced) {
  if (DeleteBarOf(replaced.directory, replaced.status, 0) != DeleteBar::None)
    return std::unexpected(DosError::AccessDenied);
  return {};
}

}  // namespace kovalix
