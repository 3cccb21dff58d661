#pragma once

// The names of the directories a run looked into, each with the rule that says whether they are
// still the directory's names: those of the host's change times.

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/host/actions.h"
#include "platform/host/change_times.h"
#include "platform/host/directory_names.h"
#include "platform/host/entry.h"

namespace kovalix {

// What else is known of a directory while its names are current: a change of its permissions,
// owner or ACLs moves its change time, as a change of its names does. Each is learnt once, when
// first asked.
struct DirectoryFacts {
  // Whether the program's user may remove names from it (its permissions, its ACL, the program's
  // capabilities, as the host's own access check tells them).
  std::optional<bool> namesRemovable;
  // Whether it has a default ACL, which a new file in it takes.
  std::optional<bool> givesDefaultAcl;
};

// A directory's names are kept with the change time the directory showed when they were read, and
// are current while a fresh status of the directory shows that time. The program's own creates and
// deletes are applied to them as they are made, when the names were current just before; the
// change time such a change gives the directory is not looked for after it, but known when a later
// status shows it: a time after the one the names were current at and no later than the end of
// the program's change, as the host's real-time clock tells it, is that change's, and a later one
// another program's, whose change the names may miss. A directory whose change times run ahead of that clock is looked at after each of the
// program's changes instead.
class KeptNames {
 public:
  // Failures to read a directory are reported to deviceErrors; clock tells when each read begins;
  // what a read finds is amended with the names actions has changed beyond it.
  KeptNames(DeviceErrorNotification& deviceErrors, IndexClock clock, HostActions& actions)
      : deviceErrors_(deviceErrors), clock_(clock), actions_(actions) {}

  // The names of the directory, whose status the caller took just now: the kept ones while they
  // are current, otherwise read afresh. The pointer is good until the next call.
  [[nodiscard]] DosResult<const DirectoryNames*> Of(const HostDirectory& directory);
  // The kept names of the directory whose status the caller took just now, when they are known to
  // be current and not so recent that a change in the same clock tick could be missing from them;
  // nullptr otherwise.
  [[nodiscard]] const DirectoryNames* CurrentAt(const struct stat& status);
  // The names of the directory, read again whatever is kept.
  [[nodiscard]] DosResult<const DirectoryNames*> Reread(const HostDirectory& directory);

  // After the program itself added or removed a name in the directory. directory gives its status
  // from before the change and when that was taken: names that were already out of date then are
  // dropped rather than patched.
  void NoteAdded(const HostDirectory& directory, std::string_view name);
  void NoteRemoved(const HostDirectory& directory, std::string_view name);

  // The facts kept with the names of the directory of that status, taken just now or by the run's
  // latest look at it, while the names are current at it; nullptr otherwise, when nothing may be
  // kept for it. The pointer is good until the next call.
  [[nodiscard]] DirectoryFacts* FactsAt(const struct stat& status);

  // True when the change time the status shows is that of the program's own last change in the
  // directory: what another program did in the same tick is then the risk that patching the
  // names takes already.
  [[nodiscard]] bool IsOwnChange(const struct stat& status);

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct Kept {
    timespec changeTime{};  // the change time at which the names are current
    // The change time the directory took from the program's own last change, once a status showed it.
    std::optional<timespec> ownChangeTime;
    // The program's own changes since changeTime whose change time no status has shown yet: made
    // before this moment of the host's real-time clock, in nanoseconds.
    std::optional<std::int64_t> unseenUntil;
    // The directory's change times run ahead of the host's clock: each change of the program's own
    // is looked at once it is made.
    bool lookAfterOwnChanges = false;
    std::uint64_t lastUse = 0;
    DirectoryNames names;
    DirectoryFacts facts;
  };

  // Whether the kept names are current at the change time a status shows; a time the program's
  // unseen changes gave the directory becomes theirs.
  [[nodiscard]] bool IsCurrentAt(Kept& kept, const timespec& changeTime);
  // The kept names of the directory, when they are current at the status from before a change of
  // the program's own, and so may take it.
  [[nodiscard]] DirectoryNames* NamesToPatch(const HostDirectory& directory);

  DeviceErrorNotification& deviceErrors_;
  IndexClock clock_;
  HostActions& actions_;
  std::map<Key, Kept> kept_;
  std::uint64_t useCount_ = 0;
};

}  // namespace kovalix
