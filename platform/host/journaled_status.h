#pragma once

// A host file's status as the journal and an undo describe it: its identity, size, mode, owner,
// group and times.

#include <sys/stat.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/dos/journal_services.h"
#include "platform/host/entry.h"

namespace kovalix {

[[nodiscard]] inline HostTime HostTimeOf(const timespec& time) { return HostTime{time.tv_sec, time.tv_nsec}; }

// The file at the host path, of that status, with the user attributes given.
[[nodiscard]] inline JournaledFile JournaledFileOf(std::string path, const struct stat& status,
                                                   std::vector<std::pair<std::string, std::string>> userAttributes) {
  return JournaledFile{.path = std::move(path),
                       .exists = true,
                       .identity = IdentityOf(status),
                       .size = static_cast<std::uint64_t>(status.st_size),
                       .mode = status.st_mode,
                       .owner = status.st_uid,
                       .group = status.st_gid,
                       .access = HostTimeOf(status.st_atim),
                       .modification = HostTimeOf(status.st_mtim),
                       .change = HostTimeOf(status.st_ctim),
                       .userAttributes = std::move(userAttributes)};
}

}  // namespace kovalix
