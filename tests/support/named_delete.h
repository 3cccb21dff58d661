#pragma once

// A delete by name for tests, made of the product's own delete of a file that has not changed.

#include <string_view>

#include "platform/dos/file_services.h"

namespace kovalix::testing {

// Deletes the file the path names now, by the rules of the run's delete of a copied source: a
// snapshot taken and the file it shows deleted unchanged. Nothing runs between the two, so the
// file cannot change in between; if it did, the delete is refused (AccessDenied).
[[nodiscard]] inline DosStatus DeleteNamedFile(FileServices& files, std::string_view path) {
  const auto snapshot = files.TakeFileSnapshot(path);
  if (!snapshot) return std::unexpected(snapshot.error());
  const auto deleted = files.DeleteUnchangedFile(path, *snapshot);
  if (!deleted) return std::unexpected(deleted.error());
  if (*deleted == UnchangedDelete::FileChanged) return std::unexpected(DosError::AccessDenied);
  return {};
}

}  // namespace kovalix::testing
