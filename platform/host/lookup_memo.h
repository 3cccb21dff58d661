#pragma once

// What the lookups of a run found, kept for the calls after them: the entry of the last lookup,
// and which file each path looked up named.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/dos/dos_types.h"
#include "platform/host/entry.h"
#include "platform/host/held_directories.h"

namespace kovalix {

// Each is kept under its key, the DOS path looked up, and each says itself when it may be used:
// the last lookup's entry while the run has taken no other look at its directory and made no
// change in it (a call right after the lookup takes it, whichever service makes that call); a
// path's file while its directory shows the change time it had at the lookup.
class LookupMemo {
 public:
  // Keeps the entry a lookup of key found, in place of the one kept before, and notes its file
  // (NoteFile).
  void Keep(std::string_view key, HostEntry&& entry, const HeldDirectories& held, bool settled);
  // Notes which file the entry a lookup of key found in a held directory is, when settled tells that the directory's
  // change time lies far enough back, or is the program's own, for the name's file to be known by
  // it (see KnownIdentity).
  void NoteFile(std::string_view key, const HostEntry& entry, const HeldDirectories& held, bool settled);
  // The kept entry of key while no look at its directory or change in it has come since; forgets
  // it either way.
  [[nodiscard]] std::optional<HostEntry> Take(std::string_view key, const HeldDirectories& held);

  // Which file the entry that a lookup of key found is (empty optional: none was there), while the
  // lookup's directory, whose status the caller took just now, shows the change time it had then:
  // no entry of it has been made, removed or renamed since, so the name still names that file.
  // Empty when that is not known: no such lookup, or another change time.
  [[nodiscard]] std::optional<std::optional<HostFileIdentity>> KnownIdentity(std::string_view key,
                                                                            const HostDirectory& directory) const;
  // After the program's own change in the directory: which file its paths name is known no more.
  // The change moves the directory's change time too, but a dry run's leaves it as it was.
  void Forget(const HostFileIdentity& directory);

 private:
  struct LastLookup {
    std::string key;
    std::uint64_t look = 0;  // the latest look at its directory when it was kept
    std::optional<HostEntry> entry;  // empty: none kept, or taken
  };
  LastLookup last_;

  struct KnownEntry {
    HostFileIdentity directory;
    timespec directoryChange{};
    std::optional<HostFileIdentity> file;
  };
  struct KeyHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
  };
  // The paths of the run's last lookups, the newer and the older: the few it checks again and
  // again among them.
  using KnownPaths = std::unordered_map<std::string, KnownEntry, KeyHash, std::equal_to<>>;
  KnownPaths known_;
  KnownPaths older_;
};

}  // namespace kovalix
