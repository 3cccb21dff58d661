#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/device_error.h"
#include "platform/dos_error.h"

namespace kovalix {

// The names one host directory held when it was read, hashed ignoring case.
class DirectoryNames {
 public:
  // The first name in byte order that equals name ignoring the case of a to z.
  [[nodiscard]] std::optional<std::string> FindIgnoringCase(std::string_view name) const;
  // Every name that matches a search pattern's last component, in the byte order of the names
  // as a search shows them (upper case), names that differ only in case in their own order.
  [[nodiscard]] std::vector<std::string> Matching(std::string_view pattern) const;

  // True when a change made in the same clock tick as the read may not be in these names: the
  // directory's change time then need not differ afterwards. A lookup that finds nothing reads
  // the directory again before it believes that.
  [[nodiscard]] bool MayMissChanges() const { return mayMissChanges_; }

 private:
  friend class DirectoryIndex;
  void Add(std::string_view name);
  void Remove(std::string_view name);

  // Hashed and compared ignoring case, so that names that differ only in case share a key.
  struct FoldedHash {
    using is_transparent = void;
    [[nodiscard]] std::size_t operator()(std::string_view name) const;
  };
  struct FoldedEqual {
    using is_transparent = void;
    [[nodiscard]] bool operator()(std::string_view a, std::string_view b) const;
  };

  std::unordered_multiset<std::string, FoldedHash, FoldedEqual> names_;
  bool mayMissChanges_ = false;
};

// The names of the directories the program has looked into, each read once and reused while
// the directory is unchanged: same device, inode and change time (to the nanosecond). The
// program's own creates, deletes and renames are applied to the cached names as they happen.
class DirectoryIndex {
 public:
  // When a read of a directory begins, as the host's real-time clock tells it.
  using Clock = timespec (*)();
  [[nodiscard]] static timespec HostRealTime();

  // Failures to read a directory are reported to deviceErrors. clock tells when each read begins,
  // which decides whether a change made just before it may be missing from what it read.
  explicit DirectoryIndex(DeviceErrorNotification& deviceErrors, Clock clock = HostRealTime)
      : deviceErrors_(deviceErrors), clock_(clock) {}
  DirectoryIndex(const DirectoryIndex&) = delete;
  DirectoryIndex& operator=(const DirectoryIndex&) = delete;

  // Where the lookups through this index report the device errors they meet.
  [[nodiscard]] DeviceErrorNotification& DeviceErrors() { return deviceErrors_; }

  // The names of the directory at path; status is the directory's, taken by the caller just now.
  // The pointer is good until the next call on the index.
  [[nodiscard]] DosResult<const DirectoryNames*> NamesOf(const std::string& path, const struct stat& status);
  // The names of the directory at path, read again whatever the cache holds.
  [[nodiscard]] DosResult<const DirectoryNames*> Reread(const std::string& path);

  // After the program itself added or removed a name in the directory at path. statusBefore is
  // the directory's status from before the change: cached names that were already out of date
  // then are dropped rather than patched.
  void NoteAdded(const std::string& path, const struct stat& statusBefore, std::string_view name);
  void NoteRemoved(const std::string& path, const struct stat& statusBefore, std::string_view name);

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct Cached {
    timespec changeTime{};
    // The change time the directory took from the program's own last change, if any.
    std::optional<timespec> ownChangeTime;
    std::uint64_t lastUse = 0;
    DirectoryNames names;
  };

  // The cached names of the directory at path, when they are still to be trusted after a change
  // of the program's own; they then take the directory's new change time.
  [[nodiscard]] DirectoryNames* NamesToPatch(const std::string& path, const struct stat& statusBefore);

  DeviceErrorNotification& deviceErrors_;
  Clock clock_;
  std::map<Key, Cached> cache_;
  std::uint64_t useCount_ = 0;
};

}  // namespace kovalix
