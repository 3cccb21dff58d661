#pragma once

#include <array>
#include <cstdint>

#include "platform/device_error.h"
#include "platform/directory_index.h"
#include "platform/directory_search.h"
#include "platform/search_services.h"

namespace kovalix {

// Directory search on a POSIX host, through the directory index it shares with the files.
class HostSearch final : public SearchServices {
 public:
  HostSearch(DirectoryIndex& index, DeviceErrorNotification& deviceErrors)
      : index_(index), deviceErrors_(deviceErrors), transferArea_(defaultTransferArea_) {}
  HostSearch(const HostSearch&) = delete;
  HostSearch& operator=(const HostSearch&) = delete;

  KOVALIX_SEARCH_CALLS(KOVALIX_DECLARE_OVERRIDE_CALL, KOVALIX_DECLARE_OVERRIDE_ACTION)

 private:
  DirectoryIndex& index_;
  DeviceErrorNotification& deviceErrors_;
  DirectorySearches searches_;
  // Until the program sets one, searches use an area of the platform's own, as DOS uses one in
  // the program's prefix.
  std::array<std::uint8_t, kTransferAreaSize> defaultTransferArea_{};
  TransferArea transferArea_;
};

}  // namespace kovalix
