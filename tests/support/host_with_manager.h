#pragma once

// The host's services with an expanded-memory manager of the test's own, which the host lacks.

#include <set>
#include <string_view>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_services.h"
#include "platform/host/services.h"
#include "tests/support/forwarding_services.h"

namespace kovalix::testing {

// Files that open the manager's device "EMMXXXX0" while the manager is installed, as DOS does,
// and hand every other call to the host's files. A device handle holds a handle of the host's
// files (the test program itself, opened for reading), so that no file the host opens meanwhile
// gets its number; the device has no position, stamp or host file, and is always ready.
class ManagerDeviceFiles final : public ForwardingFiles {
 public:
  ManagerDeviceFiles(FileServices& host, DirectoryIndex& index, ExpandedMemoryServices& manager)
      : ForwardingFiles(host), index_(index), manager_(manager) {}

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    if (!NamesTheDevice(path) || !manager_.Installed()) return target_.OpenFile(path, access);
    auto handle = target_.OpenFile("/proc/self/exe", OpenAccess::Read);
    if (handle) devices_.insert(*handle);
    return handle;
  }
  DosStatus CloseFile(FileHandle handle) override {
    devices_.erase(handle);
    return target_.CloseFile(handle);
  }
  DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override {
    if (devices_.contains(handle)) return std::unexpected(DosError::InvalidFunction);
    return target_.SeekFile(handle, offset, origin);
  }
  DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override {
    if (devices_.contains(handle)) return std::unexpected(DosError::InvalidFunction);
    return target_.GetFileStamp(handle);
  }
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override {
    if (devices_.contains(handle)) return std::unexpected(DosError::InvalidFunction);
    return target_.SetFileStamp(handle, stamp);
  }
  DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override {
    if (devices_.contains(handle)) return std::unexpected(DosError::InvalidFunction);
    return target_.IdentifyOpenFile(handle);
  }

 private:
  [[nodiscard]] bool NamesTheDevice(std::string_view text) {
    const auto& path = index_.Parse(text);
    return path && IsExpandedMemoryDevice(*path);
  }

  DirectoryIndex& index_;
  ExpandedMemoryServices& manager_;
  std::set<FileHandle> devices_;
};

// The host's services, but with files that open the manager's device while the given manager is
// installed, and that manager in the bundle.
struct HostWithManager {
  explicit HostWithManager(ExpandedMemoryServices& manager)
      : expandedMemory(manager), files(host.files, host.index, manager) {}
  HostWithManager(const HostWithManager&) = delete;
  HostWithManager& operator=(const HostWithManager&) = delete;

  [[nodiscard]] DosServices Services() {
    return DosServices{host.console, files, host.search, host.memory, expandedMemory, host.clock, host.deviceErrors};
  }

  HostDosServices host;
  ExpandedMemoryServices& expandedMemory;
  ManagerDeviceFiles files;
  HostMemory& memory = host.memory;
  DeviceErrorNotification& deviceErrors = host.deviceErrors;
};

}  // namespace kovalix::testing
