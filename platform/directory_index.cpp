// The directory index on the host: directories read in 1 MiB pieces into hashed tables of their
// names; what is kept of each is used only while its change time holds, and bounded in number.
#include "platform/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>

#include "platform/dos_name_match.h"
#include "platform/host_attributes.h"
#include "platform/dos_names.h"
#include "platform/host_errors.h"
#include "platform/regular_file_open.h"

namespace kovalix {
namespace {

// A run keeps using the same few directories: the input and output directories and, when a path
// is given in upper case, every directory above them. It uses them in turn for each entry, and a
// least-recently-used cache smaller than that cycle would read each of them again for every
// entry. The limit is far above any such cycle and only bounds a program that walks a tree.
constexpr std::size_t kCachedDirectories = 64;
// Room for the attributes of every file of a listing of 1,000 entries in both directories.
constexpr std::size_t kKeptAttributes = 4096;
// A run resolves three or four directory paths; the bound keeps a program that walks a tree from
// holding a descriptor for each directory it passes.
constexpr std::size_t kHeldDirectories = 64;
// The paths whose last lookup is kept for its identity: the few a run checks again and again.
constexpr std::size_t kKeptLookups = 64;
// A directory is read in pieces of this size: a million names take some forty reads.
constexpr std::size_t kDirectoryReadBytes = 1 << 20;

[[nodiscard]] std::int64_t Nanoseconds(const timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

[[nodiscard]] bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// File times come from the kernel's coarse clock, which runs up to one tick behind the fine
// one; two ticks cover that with room to spare.
[[nodiscard]] std::int64_t TimestampUncertainty() {
  static const std::int64_t uncertainty = [] {
    timespec resolution{};
    if (clock_getres(CLOCK_REALTIME_COARSE, &resolution) != 0) return std::int64_t{10'000'000};
    return 2 * Nanoseconds(resolution);
  }();
  return uncertainty;
}

}  // namespace

std::string_view DirectoryNames::NameAt(Reference reference) const {
  const char* at = blocks_[reference >> 16].get() + (reference & 0xFFFF);
  return {at + 1, static_cast<unsigned char>(*at)};
}

// FNV-1a over the names folded to upper case, so that names that differ only in case share a
// slot chain, then mixed so that the high bits, which choose the slot, depend on every byte.
std::size_t DirectoryNames::FirstSlot(std::string_view name) const {
  std::uint64_t hash = 14695981039346656037u;
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(UpperCased(c))) * 1099511628211u;
  hash ^= hash >> 33;
  hash *= 0xff51afd7ed558ccdu;
  hash ^= hash >> 33;
  return static_cast<std::size_t>((static_cast<unsigned __int128>(hash) * slots_.size()) >> 64);
}

template <typename Visit>
void DirectoryNames::ForEachTwin(std::string_view name, Visit visit) const {
  if (slots_.empty()) return;
  for (std::size_t slot = FirstSlot(name);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
    const std::uint32_t held = slots_[slot];
    if (held == kEmptySlot) return;
    if (held == kRemovedSlot) continue;
    const std::string_view candidate = NameAt(held - 1);
    if (EqualIgnoringCase(candidate, name)) visit(candidate);
  }
}

std::optional<std::string> DirectoryNames::FindIgnoringCase(std::string_view name) const {
  std::optional<std::string_view> first;
  ForEachTwin(name, [&](std::string_view twin) {
    if (!first || twin < *first) first = twin;
  });
  if (!first) return std::nullopt;
  return std::string(*first);
}

std::optional<std::string> DirectoryNames::FindPreferringExact(std::string_view name) const {
  std::optional<std::string_view> found;
  bool exact = false;
  ForEachTwin(name, [&](std::string_view twin) {
    if (exact) return;
    exact = twin == name;
    if (exact || !found || twin < *found) found = twin;
  });
  if (!found) return std::nullopt;
  return std::string(*found);
}

std::vector<std::string> DirectoryNames::Matching(std::string_view pattern) const {
  std::vector<std::pair<std::string, std::string_view>> found;  // as shown, as on the host
  for (const std::uint32_t held : slots_) {
    if (held == kEmptySlot || held == kRemovedSlot) continue;
    const std::string_view name = NameAt(held - 1);
    if (MatchesSearchPattern(pattern, name)) found.emplace_back(UpperCased(name), name);
  }
  std::ranges::sort(found);
  std::vector<std::string> matches;
  matches.reserve(found.size());
  for (const auto& [shown, name] : found) matches.emplace_back(name);
  return matches;
}

std::vector<std::string> DirectoryNames::StartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  for (const std::uint32_t held : slots_) {
    if (held == kEmptySlot || held == kRemovedSlot) continue;
    const std::string_view name = NameAt(held - 1);
    if (name.starts_with(prefix)) found.emplace_back(name);
  }
  return found;
}

DirectoryNames::Reference DirectoryNames::Store(std::string_view name) {
  // A host name is at most 255 bytes, so that its length fits the byte in front of it.
  name = name.substr(0, 255);
  if (blocks_.empty() || blockUsed_.back() + 1 + name.size() > kBlockSize) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    blockUsed_.push_back(0);
  }
  const auto reference = static_cast<Reference>((blocks_.size() - 1) << 16 | blockUsed_.back());
  char* at = blocks_.back().get() + blockUsed_.back();
  *at = static_cast<char>(name.size());
  std::copy(name.begin(), name.end(), at + 1);
  blockUsed_.back() += static_cast<std::uint32_t>(1 + name.size());
  ++liveNames_;
  return reference;
}

void DirectoryNames::Insert(Reference reference) {
  for (std::size_t slot = FirstSlot(NameAt(reference));; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
    if (slots_[slot] == kEmptySlot) ++usedSlots_;
    if (slots_[slot] == kEmptySlot || slots_[slot] == kRemovedSlot) {
      slots_[slot] = reference + 1;
      return;
    }
  }
}

// A table a quarter empty or more, so that a probe meets an empty slot soon; removed slots are
// dropped. Before the first table, every stored name is live, and the names are taken straight
// from their blocks, so that a large directory's table is built without a second list of them.
void DirectoryNames::Rehash(std::size_t expectedNames) {
  std::vector<std::uint32_t> previous = std::move(slots_);
  slots_.assign(std::max<std::size_t>(8, expectedNames + expectedNames / 3 + 1), kEmptySlot);
  usedSlots_ = 0;
  if (previous.empty()) {
    for (std::size_t block = 0; block < blocks_.size(); ++block) {
      for (std::uint32_t offset = 0; offset < blockUsed_[block];) {
        Insert(static_cast<Reference>(block << 16 | offset));
        offset += 1 + static_cast<unsigned char>(blocks_[block][offset]);
      }
    }
    return;
  }
  for (const std::uint32_t held : previous) {
    if (held != kEmptySlot && held != kRemovedSlot) Insert(held - 1);
  }
}

void DirectoryNames::Add(std::string_view name) {
  bool held = false;
  ForEachTwin(name, [&](std::string_view twin) { held = held || twin == name; });
  if (held) return;
  // Room for twice the names, so that a run of creates rehashes now and then, not at each one.
  if ((usedSlots_ + 1) * 4 > slots_.size() * 3) Rehash(2 * liveNames_ + 8);
  Insert(Store(name));
}

void DirectoryNames::Remove(std::string_view name) {
  if (slots_.empty()) return;
  for (std::size_t slot = FirstSlot(name);; slot = slot + 1 == slots_.size() ? 0 : slot + 1) {
    const std::uint32_t held = slots_[slot];
    if (held == kEmptySlot) return;
    if (held != kRemovedSlot && NameAt(held - 1) == name) {
      slots_[slot] = kRemovedSlot;
      --liveNames_;
      return;
    }
  }
}

timespec DirectoryIndex::HostRealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

DirectoryIndex::~DirectoryIndex() {
  for (const auto& [key, held] : held_) ::close(held.fd);
  for (const int fd : retired_) ::close(fd);
}

DosResult<const DirectoryNames*> DirectoryIndex::NamesOf(const HostDirectory& directory) {
  ++uses_;
  const auto cached = cache_.find(Key{directory.status.st_dev, directory.status.st_ino});
  if (cached == cache_.end() || !SameTime(cached->second.changeTime, directory.status.st_ctim)) return Reread(directory);
  cached->second.lastUse = ++useCount_;
  return &cached->second.names;
}

const DirectoryNames* DirectoryIndex::CurrentNamesOf(const struct stat& status) {
  ++uses_;
  const auto cached = cache_.find(Key{status.st_dev, status.st_ino});
  if (cached == cache_.end() || !SameTime(cached->second.changeTime, status.st_ctim) ||
      cached->second.names.MayMissChanges()) {
    return nullptr;
  }
  cached->second.lastUse = ++useCount_;
  return &cached->second.names;
}

DosResult<const DirectoryNames*> DirectoryIndex::Reread(const HostDirectory& directory) {
  ++uses_;
  const timespec readStart = clock_();
  // A descriptor of its own, so that the reading position is not the held descriptor's.
  const int fd = ::openat(directory.fd, directory.Reach("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ReportHostError(deviceErrors_, errno, HostCall::Read));
  struct stat status{};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(ReportHostError(deviceErrors_, error, HostCall::Read));
  }

  DirectoryNames names;
  names.mayMissChanges_ = Nanoseconds(status.st_ctim) + TimestampUncertainty() >= Nanoseconds(readStart);
  const auto buffer = std::make_unique_for_overwrite<char[]>(kDirectoryReadBytes);
  int readError = 0;
  for (;;) {
    const ssize_t count = ::getdents64(fd, buffer.get(), kDirectoryReadBytes);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    for (ssize_t offset = 0; offset < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
      offset += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") (void)names.Store(name);
    }
  }
  ::close(fd);
  if (readError != 0) return std::unexpected(ReportHostError(deviceErrors_, readError, HostCall::Read));
  // Room for the run's own creates in the directory (a listing holds at most 1,000 entries) before
  // the table must grow.
  names.Rehash(names.liveNames_ + names.liveNames_ / 64 + 1024);

  const auto previous = cache_.find(Key{status.st_dev, status.st_ino});
  if (previous != cache_.end()) {
    // Unchanged since the program's own change: that change is the recent one, and what another
    // program may have done in its tick is the risk a patch takes anyway. Without this, every
    // lookup that misses right after the program's own create would read the directory again.
    const auto& own = previous->second.ownChangeTime;
    if (own && SameTime(*own, status.st_ctim)) names.mayMissChanges_ = false;
  } else if (cache_.size() >= kCachedDirectories) {
    cache_.erase(std::ranges::min_element(cache_, {}, [](const auto& entry) { return entry.second.lastUse; }));
  }
  Cached& cached = cache_[Key{status.st_dev, status.st_ino}];
  cached.changeTime = status.st_ctim;
  cached.lastUse = ++useCount_;
  cached.names = std::move(names);
  return &cached.names;
}

DirectoryNames* DirectoryIndex::NamesToPatch(const HostDirectory& directory) {
  const struct stat& statusBefore = directory.status;
  const auto cached = cache_.find(Key{statusBefore.st_dev, statusBefore.st_ino});
  if (cached == cache_.end()) return nullptr;
  struct stat statusAfter{};
  if (!SameTime(cached->second.changeTime, statusBefore.st_ctim) ||
      ::fstatat(directory.fd, directory.Reach("").c_str(), &statusAfter, 0) != 0 ||
      statusAfter.st_ino != statusBefore.st_ino || statusAfter.st_dev != statusBefore.st_dev) {
    cache_.erase(cached);
    return nullptr;
  }
  cached->second.changeTime = statusAfter.st_ctim;
  cached->second.ownChangeTime = statusAfter.st_ctim;
  return &cached->second.names;
}

void DirectoryIndex::NoteAdded(const HostDirectory& directory, std::string_view name) {
  ++uses_;
  if (DirectoryNames* names = NamesToPatch(directory)) names->Add(name);
}

void DirectoryIndex::NoteRemoved(const HostDirectory& directory, std::string_view name) {
  ++uses_;
  if (DirectoryNames* names = NamesToPatch(directory)) names->Remove(name);
}

DosResult<std::optional<HostDirectory>> DirectoryIndex::HeldDirectory(const std::string& key) {
  ++uses_;
  const auto found = held_.find(key);
  if (found == held_.end()) return std::nullopt;
  HostDirectory directory{found->second.hostPath, {}, found->second.fd, clock_()};
  if (::fstat(directory.fd, &directory.status) != 0) {
    return std::unexpected(ReportHostError(deviceErrors_, errno, HostCall::Other));
  }
  if (directory.status.st_nlink > 0) return directory;
  // Removed: nothing can be found or made in it any more, so the path is resolved afresh. The
  // descriptor stays open, as an entry found in it may still name it.
  retired_.push_back(found->second.fd);
  held_.erase(found);
  return std::nullopt;
}

HostDirectory DirectoryIndex::Hold(const std::string& key, HostDirectory directory) {
  ++uses_;
  if (held_.size() + retired_.size() >= kHeldDirectories || held_.contains(key)) return directory;
  const int fd = ::openat(directory.fd, directory.Reach("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return directory;
  // Held only while it is the directory the resolution found (a rename in between is not kept),
  // and never with the last descriptor, which a DOS handle may need: the directory is then
  // reached by its path.
  struct stat status{};
  if (::fstat(fd, &status) != 0 || status.st_dev != directory.status.st_dev || status.st_ino != directory.status.st_ino ||
      !DescriptorAvailable()) {
    ::close(fd);
    return directory;
  }
  held_.emplace(key, Held{directory.path, fd, HostFileIdentity{status.st_dev, status.st_ino}});
  directory.fd = fd;
  return directory;
}

std::optional<HostDirectory> DirectoryIndex::HeldWithIdentity(const HostFileIdentity& identity) const {
  for (const auto& [key, held] : held_) {
    if (held.identity == identity) return HostDirectory{held.hostPath, {}, held.fd};
  }
  return std::nullopt;
}

void DirectoryIndex::KeepLookup(std::string key, HostEntry entry) {
  const HostDirectory& directory = entry.directory;
  // The change time is far enough back, or is that of the program's own last change in the
  // directory: what another program does in the same tick is then the risk that patching the
  // directory's names takes already.
  const auto cached = cache_.find(Key{directory.status.st_dev, directory.status.st_ino});
  const bool ownChange = cached != cache_.end() && cached->second.ownChangeTime &&
                         SameTime(*cached->second.ownChangeTime, directory.status.st_ctim);
  const bool settled = directory.fd != AT_FDCWD &&
                       (ownChange || Nanoseconds(directory.status.st_ctim) + TimestampUncertainty() <
                                         Nanoseconds(directory.lookedAt));
  if (settled) {
    if (known_.size() >= kKeptLookups) known_.clear();
    std::optional<HostFileIdentity> file;
    if (entry.status) file = HostFileIdentity{entry.status->st_dev, entry.status->st_ino};
    known_.insert_or_assign(key, KnownEntry{HostFileIdentity{directory.status.st_dev, directory.status.st_ino},
                                            directory.status.st_ctim, file});
  }
  lastLookup_ = KeptLookup{std::move(key), uses_, std::move(entry)};
}

std::optional<std::optional<HostFileIdentity>> DirectoryIndex::KnownIdentity(std::string_view key,
                                                                            const HostDirectory& directory) {
  ++uses_;
  const auto found = known_.find(key);
  if (found == known_.end()) return std::nullopt;
  const KnownEntry& known = found->second;
  if (known.directory != HostFileIdentity{directory.status.st_dev, directory.status.st_ino} ||
      !SameTime(known.directoryChange, directory.status.st_ctim)) {
    return std::nullopt;
  }
  return known.file;
}

std::optional<HostEntry> DirectoryIndex::TakeLookup(std::string_view key) {
  std::optional<KeptLookup> kept = std::exchange(lastLookup_, std::nullopt);
  if (!kept || kept->key != key || kept->uses != uses_) return std::nullopt;
  return std::move(kept->entry);
}

std::uint8_t DirectoryIndex::AttributesOf(const HostDirectory& directory, std::string_view name,
                                          const struct stat& status) {
  const Key key{status.st_dev, status.st_ino};
  if (const auto kept = attributes_.find(key); kept != attributes_.end() && SameTime(kept->second.changeTime, status.st_ctim)) {
    return StatusAttributes(status) | kept->second.hiddenAndSystem;
  }
  const timespec readStart = clock_();
  const std::uint8_t hiddenAndSystem = ReadHiddenAndSystemAt(directory.fd, directory.Reach(name), directory.Through(name));
  if (Nanoseconds(status.st_ctim) + TimestampUncertainty() < Nanoseconds(readStart)) {
    if (attributes_.size() >= kKeptAttributes) attributes_.clear();
    attributes_[key] = KeptAttributes{status.st_ctim, hiddenAndSystem};
  }
  return StatusAttributes(status) | hiddenAndSystem;
}

}  // namespace kovalix
