#pragma once

// The directory index: what the platform keeps of the host between the calls of a run, so that a
// lookup ignoring case does not read a large directory again for every entry, and the calls work
// in the directories the run resolved.

#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_types.h"
#include "platform/host/actions.h"
#include "platform/host/change_times.h"
#include "platform/host/directory_names.h"
#include "platform/host/entry.h"
#include "platform/host/held_directories.h"
#include "platform/host/kept_names.h"
#include "platform/host/lookup_memo.h"

namespace kovalix {

// What the platform keeps of the host for one run, each part with the rule that says when it may
// be used: the directories it resolved, held open (HeldDirectories); the names of the directories
// it looked into, current while the directory's change time holds (KeptNames); what its lookups
// found (LookupMemo); and the hidden and system bits of the files it looked at, current while the
// file's change time holds. The program's own creates, deletes and renames are applied to what is
// kept as they happen.
class DirectoryIndex {
 public:
  using Clock = IndexClock;
  // When a look or a read of a directory begins, as the host's real-time clock tells it.
  [[nodiscard]] static timespec HostRealTime();

  // Failures to read a directory are reported to deviceErrors. clock tells when each look and read
  // begins, which decides whether a change made just before it may be missing from what it found.
  // The program keeps the host's; a test hands a clock of its own, so that whether a read counts
  // as current does not depend on how fast the test runs. The host's files and search reach the
  // host through actions: the system's, or a dry run's.
  explicit DirectoryIndex(DeviceErrorNotification& deviceErrors, Clock clock = HostRealTime,
                          HostActions& actions = SystemActions())
      : deviceErrors_(deviceErrors),
        clock_(clock),
        actions_(actions),
        drives_(DriveMappings::FromEnvironment()),
        held_(deviceErrors, clock),
        names_(deviceErrors, clock, actions) {}
  DirectoryIndex(const DirectoryIndex&) = delete;
  DirectoryIndex& operator=(const DirectoryIndex&) = delete;

  // Where the lookups through this index report the device errors they meet.
  [[nodiscard]] DeviceErrorNotification& DeviceErrors() { return deviceErrors_; }
  // The calls through which the lookups, files and search using this index change or look at
  // the host's files (see HostActions).
  [[nodiscard]] HostActions& Actions() { return actions_; }
  // The drives the paths looked up through this index start from, as the environment mapped them
  // when the index was built.
  [[nodiscard]] const DriveMappings& Drives() const { return drives_; }
  // The path of a file (no wildcards) taken apart as ParseDosPath does with these drives.
  [[nodiscard]] DosResult<DosPath> Parse(std::string_view text) const;

  // The directories the run holds.
  [[nodiscard]] HeldDirectories& Held() { return held_; }

  // The names of the directory, whose status the caller took just now. The pointer is good
  // until the next call on the index.
  [[nodiscard]] DosResult<const DirectoryNames*> NamesOf(const HostDirectory& directory) { return names_.Of(directory); }
  // The kept names of the directory whose status the caller took just now, when they are known
  // to be current (see KeptNames::CurrentAt); nullptr otherwise.
  [[nodiscard]] const DirectoryNames* CurrentNamesOf(const struct stat& status) { return names_.CurrentAt(status); }
  // The names of the directory, read again whatever is kept.
  [[nodiscard]] DosResult<const DirectoryNames*> Reread(const HostDirectory& directory) { return names_.Reread(directory); }

  // After the program itself added or removed a name in the directory. directory gives its status
  // from before the change and when that was taken (lookedAt): kept names that were already out of
  // date then are dropped rather than patched. A lookup kept in the directory is forgotten.
  void NoteAdded(const HostDirectory& directory, std::string_view name);
  void NoteRemoved(const HostDirectory& directory, std::string_view name);

  // The entry a lookup of key (the DOS path it resolved) found is kept for the next call;
  // TakeLookup gives it while the run has taken no other look at its directory and made no change
  // in it since, and forgets it either way.
  void KeepLookup(std::string_view key, HostEntry&& entry);
  // Notes which file a lookup of key found, for KnownIdentity, and keeps nothing for the next call.
  void NoteLookup(std::string_view key, const HostEntry& entry);
  [[nodiscard]] std::optional<HostEntry> TakeLookup(std::string_view key) { return lookups_.Take(key, held_); }
  // Which file a kept lookup of key found, while its directory shows the change time it had then
  // (see LookupMemo::KnownIdentity).
  [[nodiscard]] std::optional<std::optional<HostFileIdentity>> KnownIdentity(std::string_view key,
                                                                            const HostDirectory& directory) const {
    return lookups_.KnownIdentity(key, directory);
  }

  // What is known of the directory besides its names, for a status taken just now or by the
  // run's latest look at it (see KeptNames::FactsAt); nullptr where nothing may be kept.
  [[nodiscard]] DirectoryFacts* FactsOf(const HostDirectory& directory) { return names_.FactsAt(directory.status); }
  // Whether the directory, of a status taken just now, has a default ACL that a new file in it
  // takes: kept with its names.
  [[nodiscard]] bool GivesDefaultAcl(const HostDirectory& directory);

  // The DOS attributes of the directory's entry name, whose status the caller took just now. Its
  // hidden and system bits cost a read of user.DOSATTRIB; they are kept for the entry while its
  // change time stays what it was (writing the attribute moves it).
  [[nodiscard]] std::uint8_t AttributesOf(const HostDirectory& directory, std::string_view name,
                                          const struct stat& status);

 private:
  // Whether the directory's change time, in the status a lookup took, tells which files its names
  // name (see LookupMemo::KnownIdentity).
  [[nodiscard]] bool Settled(const HostDirectory& directory);

  DeviceErrorNotification& deviceErrors_;
  Clock clock_;
  HostActions& actions_;
  DriveMappings drives_;
  HeldDirectories held_;
  KeptNames names_;
  LookupMemo lookups_;

  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct KeptAttributes {
    timespec changeTime{};
    std::uint8_t hiddenAndSystem = 0;
  };
  struct IdentityHash {
    [[nodiscard]] std::size_t operator()(const Key& key) const {
      return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15u ^ key.second);
    }
  };
  std::unordered_map<Key, KeptAttributes, IdentityHash> attributes_;
};

}  // namespace kovalix
