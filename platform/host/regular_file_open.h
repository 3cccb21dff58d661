#pragma once

// Opening a host file only when it is an ordinary file, and exactly the one the caller looked at:
// no device or pipe is ever opened, and no file renamed in between is taken for it.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/host/actions.h"

namespace kovalix {

// Whether a symbolic link as the last component of a path leads on to the file it names.
enum class LastLink : std::uint8_t { Follow, Refuse };

struct RegularFile {
  int fd = -1;
  struct stat status{};
};

// Opens the host file that path names relative to the directory descriptor at (AT_FDCWD for a
// whole path) with flags (O_RDONLY, O_WRONLY or O_RDWR) when it is a regular
// file; anything else (a directory, a device, a pipe, a socket, or with LastLink::Refuse a
// symbolic link) is refused as AccessDenied, a device or a pipe without being opened. seen is the
// path's status as the caller just took it, if it did; the file opened must be the one it shows,
// so that no rename between the look and the open can slip another file in. Host errors are
// reported to deviceErrors as open failures. The host is looked at and opened through actions.
[[nodiscard]] DosResult<RegularFile> OpenRegularFile(HostActions& actions, DeviceErrorNotification& deviceErrors, int at,
                                                     const std::string& path,
                                                     std::optional<struct stat> seen, int flags, LastLink link);

// Whether one more descriptor can be had now. DOS takes a handle before it looks a name up, so
// an open with none left fails as too many open files whether or not the file exists; asked
// where a lookup found nothing, it keeps that answer from depending on whether the lookup had to
// read the directory (with a descriptor of its own).
[[nodiscard]] bool DescriptorAvailable();

}  // namespace kovalix
