// DOS paths resolved to host entries: every component looked up ignoring case, an exact name
// first (on FUSE, only as the directory lists it), and each directory path resolved once a run
// and held.
#include "platform/host/path_resolution.h"

#include <sys/statfs.h>

#include <cerrno>

#include "platform/host/errors.h"

namespace kovalix {
namespace {

// The status of the directory's entry name, or empty when nothing of that name exists (a
// dangling link included). The name itself is looked at first, so that only a link costs a
// second look, at what it leads to.
[[nodiscard]] DosResult<std::optional<struct stat>> StatusOf(DirectoryIndex& index, const HostDirectory& directory,
                                                              std::string_view name, bool& isLink) {
  const std::string reach = directory.Reach(name);
  struct stat status{};
  HostActions& actions = index.Actions();
  int looked = actions.Status(directory.fd, reach.c_str(), status, AT_SYMLINK_NOFOLLOW);
  isLink = looked == 0 && S_ISLNK(status.st_mode);
  if (isLink) looked = actions.Status(directory.fd, reach.c_str(), status, 0);
  if (looked == 0) return status;
  if (errno == ENOENT) return std::nullopt;
  return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
}

}  // namespace

DosResult<HostEntry> LookUpName(DirectoryIndex& index, const HostDirectory& directory, std::string_view name) {
  // The entry under the name found, or under the name as given when none is.
  const auto entryNamed = [&](std::string_view found, const std::optional<struct stat>& status, bool isLink) {
    return HostEntry{directory, std::string(found), status, isLink};
  };
  // Names known to be current say which name to stat, or that none is there: no stat of a
  // spelling that is not in the directory.
  if (const DirectoryNames* current = index.CurrentNamesOf(directory.status)) {
    const std::optional<std::string> found = current->FindPreferringExact(name);
    if (!found) return entryNamed(name, std::nullopt, false);
    bool isLink = false;
    auto status = StatusOf(index, directory, *found, isLink);
    if (!status) return std::unexpected(status.error());
    if (*status) return entryNamed(*found, *status, isLink);
    // Gone since the names were read: looked up afresh below.
  }

  HostEntry entry = entryNamed(name, std::nullopt, false);
  // Where every spelling finds an entry, the name is looked for among the directory's names.
  if (!directory.foldsCase) {
    auto exact = StatusOf(index, directory, entry.name, entry.nameIsLink);
    if (!exact) return std::unexpected(exact.error());
    if (*exact) {
      entry.status = *exact;
      return entry;
    }
  }

  auto names = index.NamesOf(directory);
  for (int attempt = 0;; ++attempt) {
    if (!names) return std::unexpected(names.error());
    bool vanished = false;
    if (const std::optional<std::string> candidate = (*names)->FindPreferringExact(name)) {
      bool candidateIsLink = false;
      auto status = StatusOf(index, directory, *candidate, candidateIsLink);
      if (!status) return std::unexpected(status.error());
      if (*status) {
        entry.nameIsLink = candidateIsLink;
        entry.name = *candidate;
        entry.status = *status;
        return entry;
      }
      vanished = true;
    }
    // Nothing found: believe it when the names are known to be current.
    if (attempt > 0 || (!vanished && !(*names)->MayMissChanges())) return entry;
    names = index.Reread(directory);
  }
}

namespace {

// FUSE's magic number in statfs: such a file system may find an entry under any spelling, and
// makes each spelling an entry of its own.
constexpr long kFuseMagic = 0x65735546;

[[nodiscard]] bool FoldsCase(const std::string& directory) {
  struct statfs system{};
  return ::statfs(directory.c_str(), &system) == 0 && static_cast<long>(system.f_type) == kFuseMagic;
}

// The directories resolved component by component, as LookUpName finds each.
[[nodiscard]] DosResult<HostDirectory> ResolveEveryComponent(DirectoryIndex& index, const DosPath& path) {
  // Cheapest first: directories spelled as the host spells them cost one stat, and since an
  // exact name wins at every component, nothing else could be meant; but not where any spelling
  // would be found (its last component on FUSE).
  if (!path.Directories().empty()) {
    HostDirectory spelled{std::string(path.Root()), {}};
    for (const std::string_view component : path.Directories()) spelled.path = JoinHostPath(spelled.path, component);
    if (::stat(spelled.path.c_str(), &spelled.status) == 0 && S_ISDIR(spelled.status.st_mode) && !FoldsCase(spelled.path)) {
      return spelled;
    }
  }

  HostDirectory directory{std::string(path.Root()), {}};
  if (::stat(directory.path.c_str(), &directory.status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(DosError::PathNotFound);
    return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
  }
  if (!S_ISDIR(directory.status.st_mode)) return std::unexpected(DosError::PathNotFound);
  directory.foldsCase = FoldsCase(directory.path);
  for (const std::string_view component : path.Directories()) {
    auto entry = LookUpName(index, directory, component);
    if (!entry) return std::unexpected(entry.error());
    if (!entry->IsDirectory()) return std::unexpected(DosError::PathNotFound);
    directory = HostDirectory{entry->Path(), *entry->status};
    directory.foldsCase = FoldsCase(directory.path);
  }
  return directory;
}

}  // namespace

DosResult<HostDirectory> ResolveDirectories(DirectoryIndex& index, const DosPath& path) {
  const std::string_view key = path.DirectoryKey();
  auto held = index.Held().Look(key);
  if (!held) return std::unexpected(held.error());
  if (*held) return std::move(**held);
  auto directory = ResolveEveryComponent(index, path);
  if (!directory) return std::unexpected(directory.error());
  return index.Held().Hold(key, std::move(*directory));
}

DosResult<HostEntry> ResolvePath(DirectoryIndex& index, const DosPath& path) {
  auto directory = ResolveDirectories(index, path);
  if (!directory) return std::unexpected(directory.error());
  if (path.Name().empty()) {
    HostEntry entry{*directory, "", directory->status};
    return entry;
  }
  return LookUpName(index, *directory, path.Name());
}

}  // namespace kovalix
