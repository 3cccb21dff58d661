#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "platform/directory_index.h"
#include "platform/dos_path.h"

namespace kovalix {

// A host directory and its status as it was looked up.
struct HostDirectory {
  std::string path;
  struct stat status{};
};

// What a DOS path names on the host: an existing entry, or the name a new one would get.
struct HostEntry {
  HostDirectory directory;  // the directory that holds it
  std::string name;         // its host name; empty when the path names the directory itself
  std::string path;         // host path of the entry
  std::optional<struct stat> status;  // empty when no entry of that name exists
  bool nameIsLink = false;            // the status, if any, is of what a link under the name leads to

  [[nodiscard]] bool Exists() const { return status.has_value(); }
  [[nodiscard]] bool IsDirectory() const { return status && S_ISDIR(status->st_mode); }
};

// The host directory that the root and the directories of the path name. Every component is
// looked up as LookUpName does; a missing one, or one that is no directory, gives PathNotFound.
[[nodiscard]] DosResult<HostDirectory> ResolveDirectories(DirectoryIndex& index, const DosPath& path);

// Where the path's directories were resolved to before, taken on trust: for a caller that opens
// it and compares the identity its handle shows, and resolves afresh when they differ. Empty when
// no resolution is kept (the root is never kept).
[[nodiscard]] const DirectoryIndex::ResolvedDirectory* KeptResolution(DirectoryIndex& index, const DosPath& path);

// The entry named by the whole path. A missing last component is no error here: the entry
// then does not exist and carries the name as given.
[[nodiscard]] DosResult<HostEntry> ResolvePath(DirectoryIndex& index, const DosPath& path);

// The entry of a directory whose name equals name: the exact name when it exists, otherwise
// the first name in byte order that matches it ignoring the case of a to z, otherwise none (the
// name as given). The exact name costs one stat; only the others consult the index.
[[nodiscard]] DosResult<HostEntry> LookUpName(DirectoryIndex& index, const HostDirectory& directory,
                                              std::string_view name);

[[nodiscard]] std::string JoinHostPath(const std::string& directory, std::string_view name);

}  // namespace kovalix
