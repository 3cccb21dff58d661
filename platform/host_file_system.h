#pragma once

#include <array>

#include "platform/directory_index.h"
#include "platform/directory_search.h"
#include "platform/dos_services.h"
#include "platform/open_file_table.h"

namespace kovalix {

// Open handles, the directory index, the searches under way and the current transfer area of
// the host file system.
class HostFileSystem {
 public:
  HostFileSystem() : transferArea_(defaultTransferArea_) {}
  HostFileSystem(const HostFileSystem&) = delete;
  HostFileSystem& operator=(const HostFileSystem&) = delete;

  [[nodiscard]] DirectoryIndex& Index() { return index_; }
  [[nodiscard]] OpenFileTable& Files() { return files_; }
  [[nodiscard]] DirectorySearches& Searches() { return searches_; }

  // Until the program sets one, searches use an area of the platform's own, as DOS uses one in
  // the program's prefix.
  [[nodiscard]] TransferArea CurrentTransferArea() const { return transferArea_; }
  void SetTransferArea(TransferArea area) { transferArea_ = area; }

 private:
  DirectoryIndex index_;
  OpenFileTable files_;
  DirectorySearches searches_;
  std::array<std::uint8_t, kTransferAreaSize> defaultTransferArea_{};
  TransferArea transferArea_;
};

}  // namespace kovalix
