#pragma once

// DOS file handles: the numbers of the open files and what each stands for.

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "platform/dos/dos_error.h"
#include "platform/dos/dos_types.h"

namespace kovalix {

// The open files of a file service by DOS handle, the lowest free number given first. Opened is
// what a handle stands for (with the access it was opened for); the table keeps it from Add to
// Remove, and its owner closes it.
template <class Opened>
class HandleTable {
 public:
  // A handle for the opened file, kept by the table from now on; TooManyOpenFiles when every
  // number is taken, and then opened is left as it was, for the caller to close.
  [[nodiscard]] DosResult<FileHandle> Add(Opened& opened) {
    const auto free = std::ranges::find_if(slots_, [](const std::optional<Opened>& slot) { return !slot; });
    if (free == slots_.end()) return std::unexpected(DosError::TooManyOpenFiles);
    free->emplace(std::move(opened));
    return static_cast<FileHandle>(kFirstFileHandle + (free - slots_.begin()));
  }

  // What the handle stands for, or nullptr for a handle that is not open.
  [[nodiscard]] Opened* Find(FileHandle handle) {
    if (handle < kFirstFileHandle || handle - kFirstFileHandle >= static_cast<int>(slots_.size())) return nullptr;
    std::optional<Opened>& slot = slots_[static_cast<std::size_t>(handle - kFirstFileHandle)];
    return slot ? &*slot : nullptr;
  }

  // Takes the file out of the table: the handle is free again, and the caller closes the file.
  [[nodiscard]] std::optional<Opened> Remove(FileHandle handle) {
    Opened* opened = Find(handle);
    if (opened == nullptr) return std::nullopt;
    std::optional<Opened> removed = std::move(*opened);
    slots_[static_cast<std::size_t>(handle - kFirstFileHandle)].reset();
    return removed;
  }

  // What the handle stands for, when it is open for the use (OpenAccess::Read to read,
  // OpenAccess::Write to write): InvalidHandle for a handle that is not open, AccessDenied for
  // one not opened for the use.
  [[nodiscard]] DosResult<Opened*> FindFor(FileHandle handle, OpenAccess use) {
    Opened* opened = Find(handle);
    if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
    if (opened->access != OpenAccess::ReadWrite && opened->access != use) return std::unexpected(DosError::AccessDenied);
    return opened;
  }

  // Whether any open file is one of which the predicate holds.
  template <class Predicate>
  [[nodiscard]] bool Any(Predicate predicate) {
    return std::ranges::any_of(slots_, [&](std::optional<Opened>& slot) { return slot && predicate(*slot); });
  }

  // Calls action on every open file, as its owner closes what is left.
  template <class Action>
  void ForEach(Action action) {
    for (std::optional<Opened>& slot : slots_) {
      if (slot) action(*slot);
    }
  }

 private:
  std::vector<std::optional<Opened>> slots_ = std::vector<std::optional<Opened>>(kFileHandleCount);
};

}  // namespace kovalix
