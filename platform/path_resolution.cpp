#include "platform/path_resolution.h"

#include <cerrno>

#include "platform/host_errors.h"

namespace kovalix {
namespace {

// The status of path, or empty when nothing of that name exists (a dangling link included). The
// name itself is looked at first, so that only a link costs a second look, at what it leads to.
[[nodiscard]] DosResult<std::optional<struct stat>> StatusOf(DirectoryIndex& index, const std::string& path, bool& isLink) {
  struct stat status{};
  int looked = ::lstat(path.c_str(), &status);
  isLink = looked == 0 && S_ISLNK(status.st_mode);
  if (isLink) looked = ::stat(path.c_str(), &status);
  if (looked == 0) return status;
  if (errno == ENOENT) return std::nullopt;
  return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
}

}  // namespace

std::string JoinHostPath(const std::string& directory, std::string_view name) {
  std::string path = directory;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

DosResult<HostEntry> LookUpName(DirectoryIndex& index, const HostDirectory& directory, std::string_view name) {
  HostEntry entry{directory, std::string(name), JoinHostPath(directory.path, name), std::nullopt};
  // Names known to be current say which name to stat, or that none is there: no stat of a
  // spelling that is not in the directory.
  if (const DirectoryNames* current = index.CurrentNamesOf(directory.status)) {
    const std::optional<std::string> found = current->FindPreferringExact(name);
    if (!found) return entry;
    std::string foundPath = JoinHostPath(directory.path, *found);
    auto status = StatusOf(index, foundPath, entry.nameIsLink);
    if (!status) return std::unexpected(status.error());
    if (*status) {
      entry.name = *found;
      entry.path = std::move(foundPath);
      entry.status = *status;
      return entry;
    }
    // Gone since the names were read: looked up afresh below.
  }

  auto exact = StatusOf(index, entry.path, entry.nameIsLink);
  if (!exact) return std::unexpected(exact.error());
  if (*exact) {
    entry.status = *exact;
    return entry;
  }

  auto names = index.NamesOf(directory.path, directory.status);
  for (int attempt = 0;; ++attempt) {
    if (!names) return std::unexpected(names.error());
    bool vanished = false;
    if (const std::optional<std::string> candidate = (*names)->FindIgnoringCase(name)) {
      const std::string candidatePath = JoinHostPath(directory.path, *candidate);
      bool candidateIsLink = false;
      auto status = StatusOf(index, candidatePath, candidateIsLink);
      if (!status) return std::unexpected(status.error());
      if (*status) {
        entry.nameIsLink = candidateIsLink;
        entry.name = *candidate;
        entry.path = candidatePath;
        entry.status = *status;
        return entry;
      }
      vanished = true;
    }
    // Nothing found: believe it when the names are known to be current.
    if (attempt > 0 || (!vanished && !(*names)->MayMissChanges())) return entry;
    names = index.Reread(directory.path);
  }
}

namespace {

// The DOS directory path as the key of its resolution: the root and the components as given.
[[nodiscard]] std::string ResolutionKey(const DosPath& path) {
  std::string key = path.root;
  for (const std::string& component : path.directories) {
    key += '\0';
    key += component;
  }
  return key;
}

// The directories resolved component by component, as LookUpName finds each.
[[nodiscard]] DosResult<HostDirectory> ResolveEveryComponent(DirectoryIndex& index, const DosPath& path) {
  // Cheapest first: directories spelled as the host spells them cost one stat, and since an
  // exact name wins at every component, nothing else could be meant.
  if (!path.directories.empty()) {
    HostDirectory spelled{path.root, {}};
    for (const std::string& component : path.directories) spelled.path = JoinHostPath(spelled.path, component);
    if (::stat(spelled.path.c_str(), &spelled.status) == 0 && S_ISDIR(spelled.status.st_mode)) return spelled;
  }

  HostDirectory directory{path.root, {}};
  if (::stat(directory.path.c_str(), &directory.status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return std::unexpected(DosError::PathNotFound);
    return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
  }
  if (!S_ISDIR(directory.status.st_mode)) return std::unexpected(DosError::PathNotFound);
  for (const std::string& component : path.directories) {
    auto entry = LookUpName(index, directory, component);
    if (!entry) return std::unexpected(entry.error());
    if (!entry->IsDirectory()) return std::unexpected(DosError::PathNotFound);
    directory = HostDirectory{std::move(entry->path), *entry->status};
  }
  return directory;
}

}  // namespace

DosResult<HostDirectory> ResolveDirectories(DirectoryIndex& index, const DosPath& path) {
  if (path.directories.empty()) return ResolveEveryComponent(index, path);
  // One stat shows whether the directory found before is still there under its host path; the
  // walk down the components is made again only when it is not.
  const std::string key = ResolutionKey(path);
  if (const DirectoryIndex::ResolvedDirectory* before = index.ResolvedBefore(key)) {
    HostDirectory directory{before->hostPath, {}};
    if (::stat(directory.path.c_str(), &directory.status) == 0 && S_ISDIR(directory.status.st_mode) &&
        directory.status.st_dev == before->device && directory.status.st_ino == before->inode) {
      return directory;
    }
  }
  auto directory = ResolveEveryComponent(index, path);
  if (directory) index.KeepResolved(key, {directory->path, directory->status.st_dev, directory->status.st_ino});
  return directory;
}

const DirectoryIndex::ResolvedDirectory* KeptResolution(DirectoryIndex& index, const DosPath& path) {
  if (path.directories.empty()) return nullptr;
  return index.ResolvedBefore(ResolutionKey(path));
}

DosResult<HostEntry> ResolvePath(DirectoryIndex& index, const DosPath& path) {
  auto directory = ResolveDirectories(index, path);
  if (!directory) return std::unexpected(directory.error());
  if (path.name.empty()) {
    HostEntry entry{*directory, "", directory->path, directory->status};
    return entry;
  }
  return LookUpName(index, *directory, path.name);
}

}  // namespace kovalix
