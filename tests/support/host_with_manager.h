#pragma once

// The host's services with an expanded-memory manager of the test's own, which the host lacks.

#include "platform/dos/dos_services.h"
#include "platform/host/services.h"
#include "platform/host/files.h"

namespace kovalix::testing {

// The host's services, but with files that open the manager's device "EMMXXXX0" while the given
// manager is installed, and that manager in the bundle. The files share the host's directory index
// and device-error notification, as the host's own files do, which go unused.
struct HostWithManager {
  explicit HostWithManager(ExpandedMemoryServices& manager)
      : expandedMemory(manager), files(host.index, host.deviceErrors, manager, host.clock) {}
  HostWithManager(const HostWithManager&) = delete;
  HostWithManager& operator=(const HostWithManager&) = delete;

  [[nodiscard]] DosServices Services() {
    return DosServices{host.console, files, host.search, host.memory, expandedMemory, host.clock, host.deviceErrors};
  }

  HostDosServices host;
  ExpandedMemoryServices& expandedMemory;
  HostFiles files;
  HostMemory& memory = host.memory;
  DeviceErrorNotification& deviceErrors = host.deviceErrors;
};

}  // namespace kovalix::testing
