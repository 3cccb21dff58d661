#pragma once

// The directory index: the one place where the platform keeps what it has learnt of the host
// between the calls of a run, so that a lookup ignoring case does not read a large directory again
// for every entry.

#include <sys/stat.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/dos/device_error.h"
#include "platform/dos/dos_error.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_types.h"
#include "platform/host/entry.h"

namespace kovalix {

// The names one host directory held when it was read, ordered ignoring case. Each piece of the
// directory as the host hands it over becomes a run: its names one after another, each behind its
// length byte, sorted by their upper-case form and then by their bytes, with the place of every
// sixteenth name kept for a binary search, and a bit for each that tells it a regular file. A
// directory of a million names so costs little more than its names themselves, some 13 MB, and
// no allocation per name. The program's own creates
// and deletes since the read are kept beside the runs.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  DirectoryNames(DirectoryNames&&) noexcept = default;
  DirectoryNames& operator=(DirectoryNames&&) noexcept = default;

  // The first name in byte order that equals name ignoring the case of a to z.
  [[nodiscard]] std::optional<std::string> FindIgnoringCase(std::string_view name) const;
  // Both at once: whether the directory holds name itself, and what FindIgnoringCase finds. The
  // view is good while these names are.
  struct Twins {
    bool exact = false;
    std::optional<std::string_view> first;
  };
  [[nodiscard]] Twins TwinsOf(std::string_view name) const;
  // The name itself when the directory holds it, as a lookup prefers it; otherwise as
  // FindIgnoringCase.
  [[nodiscard]] std::optional<std::string> FindPreferringExact(std::string_view name) const;
  // What FindPreferringExact would find, as the read of the directory told its kind: nothing, a
  // regular file, or an entry of another kind or of a kind not told (a link, a name the program
  // added since).
  enum class Found : std::uint8_t { Nothing, RegularFile, Other };
  [[nodiscard]] Found KindPreferringExact(std::string_view name) const;
  // Every name that matches a search pattern's last component, in the byte order of the names
  // as a search shows them (upper case), names that differ only in case in their own order.
  [[nodiscard]] std::vector<std::string> Matching(std::string_view pattern) const;
  // Every name that begins with prefix, exactly as it stands, in no particular order.
  [[nodiscard]] std::vector<std::string> StartingWith(std::string_view prefix) const;

  // True when a change made in the same clock tick as the read may not be in these names: the
  // directory's change time then need not differ afterwards. A lookup that finds nothing reads
  // the directory again before it believes that.
  [[nodiscard]] bool MayMissChanges() const { return mayMissChanges_; }

 private:
  friend class DirectoryIndex;

  // A name in a piece of the directory as a read gives it: where it lies in the piece, and
  // whether the read told it a regular file. Its first sixteen bytes upper-cased, as two numbers,
  // make most comparisons of the piece's sort a comparison of numbers.
  struct ReadName {
    std::array<std::uint64_t, 2> foldedStart{};
    std::uint32_t offset = 0;
    std::uint8_t size = 0;
    bool regularFile = false;
  };
  // The names of a piece, as one run; a name longer than 255 bytes is cut there.
  [[nodiscard]] static ReadName NameInPiece(std::uint32_t offset, std::string_view name, bool regularFile);
  void AddRun(const char* piece, std::span<ReadName> names);
  void Add(std::string_view name);
  void Remove(std::string_view name);
  // The first of the added names that does not come before name in the runs' order.
  [[nodiscard]] std::vector<std::string>::iterator AddedFrom(std::string_view name);

  struct Run {
    std::unique_ptr<char[]> bytes;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> groupStarts;  // where every kGroupSize-th name begins
    std::vector<std::uint64_t> regularFiles;  // a bit for each name, in order: read as a regular file
    std::vector<std::uint64_t> removed;  // a bit for each: removed by the program since (none yet: empty)
  };
  [[nodiscard]] static bool BitAt(const std::vector<std::uint64_t>& bits, std::size_t ordinal) {
    return ordinal / 64 < bits.size() && (bits[ordinal / 64] >> (ordinal % 64) & 1) != 0;
  }
  static constexpr std::size_t kGroupSize = 16;

  // Calls visit with every name of the runs that equals name ignoring case, removed ones too, with
  // the number of its run and its place there.
  template <typename Visit>
  void ForEachTwinInRuns(std::string_view name, Visit visit) const;
  // Calls visit with every name that equals name ignoring case, and whether it was read as a
  // regular file.
  template <typename Visit>
  void ForEachTwin(std::string_view name, Visit visit) const;
  // Calls visit with every name that wanted admits.
  template <typename Wanted, typename Visit>
  void ForEachName(Wanted wanted, Visit visit) const;
  // Marks name removed, or no longer removed, where the runs hold it; false when they do not.
  bool MarkInRuns(std::string_view name, bool removed);
  // The twin of name that a lookup takes: name itself when held, else the first in byte order.
  struct Twin {
    std::string_view name;
    bool regularFile = false;
  };
  [[nodiscard]] std::optional<Twin> PreferredTwin(std::string_view name) const;

  std::vector<Run> runs_;
  // Names the program added since (kept in the runs' order); those it removed are marked in the runs.
  std::vector<std::string> added_;
  bool mayMissChanges_ = false;
};

// What the platform keeps of the host between two calls, for one run: the directories it resolved
// (held open), the names of the directories it looked into, the hidden and system bits of the
// files it looked at, which file each path it looked up named, and the entry its last lookup
// found. Each is current under one rule, that of the host's own change times: what is kept of a
// directory or file is used while the change time that a fresh stat shows is the one it was kept
// at (and lies far enough back that a second change in the same clock tick cannot hide behind
// it), and the last lookup only for the call right after it, with nothing looked up or changed in
// between. The program's own creates, deletes and renames are applied to what is kept as they
// happen.
//
// A DOS directory path, once resolved, names the directory it led to for the rest of the run,
// through a descriptor held open: another program that renames or replaces it meanwhile does not
// redirect the run. Only a directory that has been removed is given up, and its path resolved
// afresh.
class DirectoryIndex {
 public:
  // When a read of a directory begins, as the host's real-time clock tells it.
  using Clock = timespec (*)();
  [[nodiscard]] static timespec HostRealTime();

  // Failures to read a directory are reported to deviceErrors. clock tells when each read begins,
  // which decides whether a change made just before it may be missing from what it read. The
  // program keeps the host's; a test hands a clock of its own, so that whether a read counts as
  // current does not depend on how fast the test runs.
  explicit DirectoryIndex(DeviceErrorNotification& deviceErrors, Clock clock = HostRealTime)
      : deviceErrors_(deviceErrors), clock_(clock), drives_(DriveMappings::FromEnvironment()) {}
  ~DirectoryIndex();
  DirectoryIndex(const DirectoryIndex&) = delete;
  DirectoryIndex& operator=(const DirectoryIndex&) = delete;

  // Where the lookups through this index report the device errors they meet.
  [[nodiscard]] DeviceErrorNotification& DeviceErrors() { return deviceErrors_; }
  // The drives the paths looked up through this index start from, as the environment mapped them
  // when the index was built.
  [[nodiscard]] const DriveMappings& Drives() const { return drives_; }
  // The path of a file (no wildcards) taken apart as ParseDosPath does with these drives. The last
  // few texts are kept taken apart, as a run names each listed file several times in a row; what
  // is given is good until the next call of Parse.
  [[nodiscard]] const DosResult<DosPath>& Parse(std::string_view text);

  // The names of the directory, whose status the caller took just now. The pointer is good
  // until the next call on the index.
  [[nodiscard]] DosResult<const DirectoryNames*> NamesOf(const HostDirectory& directory);
  // The cached names of the directory whose status the caller took just now, when they are known
  // to be current: read or patched at the change time it shows, and not so soon after a change
  // that one in the same clock tick could be missing. nullptr otherwise.
  [[nodiscard]] const DirectoryNames* CurrentNamesOf(const struct stat& status);
  // The names of the directory, read again whatever the cache holds.
  [[nodiscard]] DosResult<const DirectoryNames*> Reread(const HostDirectory& directory);

  // After the program itself added or removed a name in the directory. directory.status is the
  // directory's status from before the change: cached names that were already out of date then
  // are dropped rather than patched.
  void NoteAdded(const HostDirectory& directory, std::string_view name);
  void NoteRemoved(const HostDirectory& directory, std::string_view name);

  // The directory held for a DOS directory path (its root and directories, as key), with the
  // status it shows now; empty when none is held.
  [[nodiscard]] DosResult<std::optional<HostDirectory>> HeldDirectory(std::string_view key);
  // Holds the directory that key was resolved to for the rest of the run, when it is still the
  // directory the resolution found; gives it with the descriptor held, or as it was when it
  // cannot be held.
  [[nodiscard]] HostDirectory Hold(std::string_view key, HostDirectory directory);
  // The held directory that is the host directory of that identity (its status not taken), if any.
  [[nodiscard]] std::optional<HostDirectory> HeldWithIdentity(const HostFileIdentity& identity) const;

  // The last lookup's entry is kept under its key (the DOS path it resolved) for the next call;
  // TakeLookup gives it only when nothing went through the index since, and forgets it either way.
  void KeepLookup(std::string_view key, HostEntry&& entry);
  [[nodiscard]] std::optional<HostEntry> TakeLookup(std::string_view key);

  // Which file the entry that a kept lookup found is (empty optional: none was there), while the
  // lookup's directory, whose status the caller took just now, shows the change time it had then:
  // no entry of it has been made, removed or renamed since, so the name still names that file.
  // Empty when that is not known: no such lookup, another change time, or one so close to the
  // lookup that a change in the same clock tick could hide behind it.
  [[nodiscard]] std::optional<std::optional<HostFileIdentity>> KnownIdentity(std::string_view key,
                                                                            const HostDirectory& directory);

  // The DOS attributes of the directory's entry name, whose status the caller took just now. Its
  // hidden and system bits cost a read of user.DOSATTRIB; they are kept for the entry while its
  // change time stays what it was (writing the attribute moves it).
  [[nodiscard]] std::uint8_t AttributesOf(const HostDirectory& directory, std::string_view name,
                                          const struct stat& status);

 private:
  using Key = std::pair<std::uint64_t, std::uint64_t>;  // device, inode
  struct Cached {
    timespec changeTime{};
    // The change time the directory took from the program's own last change, if any.
    std::optional<timespec> ownChangeTime;
    std::uint64_t lastUse = 0;
    DirectoryNames names;
  };

  // The cached names of the directory, when they are still to be trusted after a change of the
  // program's own; they then take the directory's new change time.
  [[nodiscard]] DirectoryNames* NamesToPatch(const HostDirectory& directory);

  DeviceErrorNotification& deviceErrors_;
  Clock clock_;
  DriveMappings drives_;
  struct ParsedText {
    std::string text;  // up to its first NUL
    DosResult<DosPath> path = std::unexpected(DosError::FileNotFound);
    std::uint64_t lastUse = 0;  // 0: none kept
  };
  // The texts taken apart most recently. An entry's move names four: its source, its destination,
  // the master directory file and the device of the expanded-memory manager; those of the entry
  // before are among them when the next begins.
  std::array<ParsedText, 6> parsed_;
  std::uint64_t parses_ = 0;
  std::map<Key, Cached> cache_;
  std::uint64_t useCount_ = 0;
  struct Held {
    HostPath hostPath;
    int fd = -1;
    HostFileIdentity identity;
  };
  std::map<std::string, Held, std::less<>> held_;
  std::vector<int> retired_;  // descriptors of held directories that were removed
  std::uint64_t uses_ = 0;
  // The key's text stays from one lookup to the next, so that keeping another costs no allocation.
  struct KeptLookup {
    std::string key;
    std::uint64_t uses = 0;
    std::optional<HostEntry> entry;  // empty: none kept, or taken
  };
  KeptLookup lastLookup_;
  struct KnownEntry {
    HostFileIdentity directory;
    timespec directoryChange{};
    std::optional<HostFileIdentity> file;
  };
  // The paths whose last lookup is kept for its identity: the few a run checks again and again. They
  // lie in a table of twice as many slots, found by the hash of their key and the slots after it;
  // a slot keeps its key's text from one use to the next, so that keeping one costs no allocation.
  static constexpr std::size_t kKeptLookups = 64;
  struct KnownSlot {
    bool used = false;
    std::size_t hash = 0;
    std::string key;
    KnownEntry entry;
  };
  // The slot that holds key, or the free one where it would go.
  [[nodiscard]] KnownSlot& KnownSlotOf(std::string_view key, std::size_t hash);
  std::array<KnownSlot, 2 * kKeptLookups> known_;
  std::size_t knownCount_ = 0;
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
