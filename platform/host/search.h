#pragma once

// The search services on the host: find first and find next over host directories, with the search
// state kept in the program's search record as DOS keeps it.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dos/device_error.h"
#include "platform/host/directory_index.h"
#include "platform/host/directory_search.h"
#include "platform/dos/search_services.h"

namespace kovalix {

// Directory search on a POSIX host, through the directory index it shares with the files.
class HostSearch final : public SearchServices {
 public:
  // Host errors go to the index's device-error notification.
  explicit HostSearch(DirectoryIndex& index) : index_(index), transferArea_(defaultTransferArea_) {}
  HostSearch(const HostSearch&) = delete;
  HostSearch& operator=(const HostSearch&) = delete;

  void SetTransferArea(TransferArea area) override;
  [[nodiscard]] DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override;
  [[nodiscard]] DosStatus MatchExists(std::string_view pattern, std::uint8_t attributeMask) override;
  [[nodiscard]] FoundFile FindFile(std::string_view path, std::uint8_t attributeMask) override;
  [[nodiscard]] DosStatus FindNext() override;
  [[nodiscard]] DosResult<std::vector<HostFileName>> ListRegularFiles(std::string_view directory) override;

 private:
  // Whether the match of a name without wildcards is put in the transfer area, or left out.
  enum class NameMatch : std::uint8_t { Put, Left };
  // A find first; a match of a pattern with wildcards is always put, with its search. The entry a
  // name without wildcards matched is moved to matched, where one is given.
  [[nodiscard]] DosStatus Find(std::string_view pattern, std::uint8_t attributeMask, NameMatch nameMatch,
                               std::optional<HostEntry>* matched = nullptr);

  DirectoryIndex& index_;
  DirectorySearches searches_;
  // Until the program sets one, searches use an area of the platform's own, as DOS uses one in
  // the program's prefix.
  std::array<std::uint8_t, kTransferAreaSize> defaultTransferArea_{};
  TransferArea transferArea_;
};

}  // namespace kovalix
