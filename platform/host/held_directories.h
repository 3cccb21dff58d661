#pragma once

// The directories a run resolved, held open for the whole run so that every call works relative
// to their descriptors.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_types.h"
#include "platform/host/change_times.h"
#include "platform/host/entry.h"

namespace kovalix {

// A DOS directory path, once resolved, names the directory it led to for the rest of the run,
// through a descriptor held open: another program that renames or replaces it meanwhile does not
// redirect the run. Only a directory that has been removed is given up, and its path resolved
// afresh. Each held directory counts the looks the run takes at it and the changes it makes in
// it, so that what was found in one look can be told apart from what a later one may show.
class HeldDirectories {
 public:
  // Failures to look at a held directory are reported to deviceErrors; clock tells when each look
  // begins.
  HeldDirectories(DeviceErrorNotification& deviceErrors, IndexClock clock) : deviceErrors_(deviceErrors), clock_(clock) {}
  ~HeldDirectories();
  HeldDirectories(const HeldDirectories&) = delete;
  HeldDirectories& operator=(const HeldDirectories&) = delete;

  // A new look at the directory held for a DOS directory path (its root and directories, as key):
  // the directory with the status it shows now; empty when none is held.
  [[nodiscard]] DosResult<std::optional<HostDirectory>> Look(std::string_view key);
  // Holds the directory that key was resolved to for the rest of the run, when it is still the
  // directory the resolution found; gives it with the descriptor held and its status taken anew
  // (the first look), or as it was when it cannot be held.
  [[nodiscard]] HostDirectory Hold(std::string_view key, HostDirectory directory);
  // Takes the status of a directory that a call found before anew, through its held descriptor
  // or its path; false, with errno, when it cannot be had.
  [[nodiscard]] bool LookAgain(HostDirectory& directory);
  // The held directory that is the host directory of that identity, if any, with the status the
  // run's latest look at it found (none taken anew; empty before the first look).
  [[nodiscard]] std::optional<HostDirectory> WithIdentity(const HostFileIdentity& identity) const;

  // Which look at the held directory of that identity is the latest: the number of looks taken
  // and changes made in it so far. Empty for a directory not held.
  [[nodiscard]] std::optional<std::uint64_t> LatestLook(const HostFileIdentity& identity) const;
  // After the program itself changed an entry of the directory of that identity.
  void NoteChanged(const HostFileIdentity& identity);

 private:
  struct Held {
    HostPath hostPath;
    int fd = -1;
    HostFileIdentity identity;
    bool foldsCase = false;
    // The status the latest look found, and the moment before it was taken.
    struct stat latest{};
    timespec latestLookedAt{};
  };
  // Keeps what a look at the held directory of that status found.
  void NoteLook(const HostDirectory& directory);

  DeviceErrorNotification& deviceErrors_;
  IndexClock clock_;
  std::map<std::string, Held, std::less<>> held_;
  std::vector<int> retired_;  // descriptors of held directories that were removed
  // The looks at each held directory and the changes in it, counted by its identity, which two
  // paths may share.
  std::map<HostFileIdentity, std::uint64_t> looks_;
};

}  // namespace kovalix
