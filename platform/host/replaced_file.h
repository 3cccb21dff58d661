#pragma once

// Which file a replacement takes the place of, found before it is made.

#include <sys/stat.h>

#include <string>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_types.h"
#include "platform/host/entry.h"

namespace kovalix {

// The file itself that an existing entry names, wherever links lead (a link that leads to it goes
// on leading there): its own directory (by path, no descriptor held), its name there, its path and
// its status. Reached through the directory the run holds, which may have been renamed since.
struct ReplacedFile {
  HostDirectory directory;
  std::string name;
  std::string path;
  struct stat status {};
};

// Host errors on the way are create errors (and device errors go to deviceErrors).
[[nodiscard]] DosResult<ReplacedFile> FindReplacedFile(DeviceErrorNotification& deviceErrors, const HostEntry& entry);

}  // namespace kovalix
