#pragma once

// A copy's destination on the host: a new file out of sight beside the name it is to take, put in
// its place whole with its source's times, owner and permissions, and the leftover a killed run can
// leave.

#include <fcntl.h>
#include <sys/stat.h>

#include <array>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/host/actions.h"
#include "platform/host/entry.h"

namespace kovalix {

// A copy's destination while it is written: a new file in the directory of the name it is to
// take, out of sight until it is whole. Where the file system has unnamed files (O_TMPFILE) it
// has no name at all; elsewhere, and for a moment while it replaces an existing file, it has a
// leftover name (below).
struct PendingCopy {
  HostActions* actions = nullptr;  // through which it is made, named and removed: its maker's
  HostPath directoryPath;     // host path of the destination's directory
  int directoryFd = AT_FDCWD;  // its held descriptor, which names are taken relative to, if any
  std::string name;           // the host name the copy takes when it is placed
  std::string temporaryName;  // the leftover name it has now; empty while it has none
  struct stat source{};       // the source's status, for the copy's permissions, owner and times
  // The source's access ACL, which the copy takes in place of what its directory's default ACL
  // would give it; empty for none.
  std::string sourceAcl;
  // Whether the directory has a default ACL, which a new file in it takes (or whether that is not
  // known): where it has none, a copy of a source without an ACL has none to take away.
  bool directoryGivesAcl = true;
  // Where the copy's file system keeps no ACL: the group bits the source's ACL gives its owning
  // group itself, the most the copy's group bits may give.
  std::optional<mode_t> groupBitsWithoutAcl;
  std::optional<std::time_t> stamp;  // the modification time it is to carry, once one is set
  bool placed = false;
  struct stat placedStatus{};  // the copy's own status, once placed: the identity under its name
  // A replacement of a file the program rewrites (the listing), which reaches the disk whether
  // or not moves are synced: its data before its target is read for the last time, what is
  // written after that with its name.
  bool alwaysDurable = false;
};

// Names that only the copy gives: hidden on the host, and, since a listing line begins with a
// digit or a letter, never a listed name. A file of such a name that no running program holds
// locked is what a killed run left behind.
inline constexpr std::string_view kLeftoverPrefix = ".kovalix-";
[[nodiscard]] bool IsLeftoverName(std::string_view name);

// Gives the next candidate for the part of a leftover name after the prefix.
using UniqueName = std::function<std::string()>;

// Creates the new file for pending (its names, its source's status and access ACL given), with
// that ACL or none, whatever its directory's default ACL gives new files. Whenever it has a
// leftover name it is locked, so that no other run takes it for a leftover; uniqueName gives
// candidates for a leftover name when the file system has no unnamed files. Gives the descriptor; host errors go to
// deviceErrors as failures to create.
[[nodiscard]] DosResult<int> CreatePendingCopy(DeviceErrorNotification& deviceErrors, PendingCopy& pending,
                                               const UniqueName& uniqueName);

// The times a copy carries: its source's access time, and its stamp as its modification time.
// Both are set, as cp -p and mv set them: a file system such as FUSE drops a modification time
// set with the access time left as it is.
[[nodiscard]] std::array<timespec, 2> CopyTimes(const PendingCopy& pending, std::time_t stamp);

// Puts the whole, stamped copy open at fd under its name: its times checked and set again where
// they did not hold (a file system that dropped them, a cut that moved them), the source's owner and group
// where the host lets them be given, then the source's permission bits with the owner's write
// bit set (the group's cut to the others' when the group could not be given), then, when
// durable, its data to the disk; then it takes the name, in one step, replacing what is there;
// when durable, the directory is synced after. beforeNamed is asked just before the copy takes a
// name (false, with errno, fails the placement). A failure leaves the name as it was.
[[nodiscard]] DosStatus PlacePendingCopy(DeviceErrorNotification& deviceErrors, int fd, PendingCopy& pending,
                                         bool durable, const UniqueName& uniqueName,
                                         const std::function<bool()>& beforeNamed);

// Gives the unnamed copy open at fd a leftover name of its own, locked as long as it is open, so
// that placing it over a name that is taken needs only the rename; a copy that has one keeps it.
[[nodiscard]] DosStatus NamePendingCopy(DeviceErrorNotification& deviceErrors, int fd, PendingCopy& pending,
                                        const UniqueName& uniqueName);

// Removes the leftover name of a copy that was never placed.
void DiscardPendingCopy(const PendingCopy& pending);

// Removes the leftover of that name from the directory when no running program holds it; gives
// whether it did.
[[nodiscard]] bool RemoveLeftover(HostActions& actions, const HostDirectory& directory, const std::string& name);

}  // namespace kovalix
