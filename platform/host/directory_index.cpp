// The directory index on the host: directories read in 1 MiB pieces, each a sorted run of their
// names; what is kept of each is used only while its change time holds, and bounded in number.
#include "platform/host/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>


#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_name_match.h"
#include "platform/host/attributes.h"
#include "platform/dos/dos_names.h"
#include "platform/host/errors.h"
#include "platform/host/regular_file_open.h"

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
// A directory is read in pieces of this size, each sorted into a run of its own: a million names
// of 12 characters take some 30 reads and runs. A lookup searches every run; a larger piece
// would cost more memory while it is sorted.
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

// Names in the order of their upper-case forms (a to z folded), a shorter name before a longer
// one that begins with it. Bytes that are equal are equal folded too, so only where the bytes
// differ is a fold looked at.
[[nodiscard]] int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0;; ++i) {
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) break;
    const auto x = static_cast<unsigned char>(UpperCased(a[i]));
    const auto y = static_cast<unsigned char>(UpperCased(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The order of a run: ignoring case, then, among names that differ only in case, in byte order.
[[nodiscard]] bool InRunOrder(std::string_view a, std::string_view b) {
  const int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

// Eight bytes of a name, the first as the highest, with a to z upper-cased: all eight at once,
// as a byte's low seven bits plus 0x80 - 'a' reach its high bit just when they are 'a' or more.
// Inlined: a lookup computes it for nearly every name it passes.
[[nodiscard, gnu::always_inline]] inline std::uint64_t FoldedNumber(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x80 * kOnes;
  std::array<char, 8> part{};
  if (size >= part.size()) {
    std::memcpy(part.data(), bytes, part.size());
  } else {
    std::copy_n(bytes, size, part.begin());
  }
  const std::uint64_t word = __builtin_bswap64(std::bit_cast<std::uint64_t>(part));
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t lowerCase = atLeastA & ~pastZ & ~word & kHighBits;
  return word - (lowerCase >> 2);  // 'a' - 'A' is 0x80 >> 2
}

// CompareFolded of names with one name, most of them told apart by the folded numbers of their
// first eight bytes alone, which order them as CompareFolded does.
class FoldedComparison {
 public:
  explicit FoldedComparison(std::string_view name) : name_(name), start_(FoldedNumber(name.data(), name.size())) {}

  [[nodiscard]] int operator()(std::string_view other) const {
    const std::uint64_t start = FoldedNumber(other.data(), other.size());
    if (start != start_) return start < start_ ? -1 : 1;
    return CompareFolded(other, name_);
  }

 private:
  std::string_view name_;
  std::uint64_t start_;
};

[[nodiscard]] std::string_view NameAt(const char* bytes, std::uint32_t offset) {
  return {bytes + offset + 1, static_cast<unsigned char>(bytes[offset])};
}

}  // namespace

template <typename Visit>
void DirectoryNames::ForEachTwinInRuns(std::string_view name, Visit visit) const {
  const FoldedComparison compareWithName(name);
  for (const Run& run : runs_) {
    const char* bytes = run.bytes.get();
    // Twins begin no earlier than in the last group whose first name comes before them.
    const auto group = std::ranges::partition_point(
        run.groupStarts, [&](std::uint32_t start) { return compareWithName(NameAt(bytes, start)) < 0; });
    const std::size_t firstGroup = group == run.groupStarts.begin() ? 0 : group - run.groupStarts.begin() - 1;
    std::size_t ordinal = firstGroup * kGroupSize;
    for (std::uint32_t offset = run.groupStarts[firstGroup]; offset < run.size; ++ordinal) {
      const std::string_view candidate = NameAt(bytes, offset);
      const int order = compareWithName(candidate);
      if (order > 0) break;
      if (order == 0) visit(candidate, static_cast<std::size_t>(&run - runs_.data()), ordinal);
      offset += 1 + static_cast<std::uint32_t>(candidate.size());
    }
  }
}

template <typename Visit>
void DirectoryNames::ForEachTwin(std::string_view name, Visit visit) const {
  ForEachTwinInRuns(name, [&](std::string_view twin, std::size_t run, std::size_t ordinal) {
    if (!BitAt(runs_[run].removed, ordinal)) visit(twin, BitAt(runs_[run].regularFiles, ordinal));
  });
  const FoldedComparison compareWithName(name);
  const auto first =
      std::ranges::partition_point(added_, [&](const std::string& added) { return compareWithName(added) < 0; });
  for (auto twin = first; twin != added_.end() && compareWithName(*twin) == 0; ++twin) {
    visit(std::string_view(*twin), false);
  }
}

template <typename Wanted, typename Visit>
void DirectoryNames::ForEachName(Wanted wanted, Visit visit) const {
  for (const Run& run : runs_) {
    std::size_t ordinal = 0;
    for (std::uint32_t offset = 0; offset < run.size; ++ordinal) {
      const std::string_view name = NameAt(run.bytes.get(), offset);
      if (wanted(name) && !BitAt(run.removed, ordinal)) visit(name);
      offset += 1 + static_cast<std::uint32_t>(name.size());
    }
  }
  for (const std::string& name : added_) {
    if (wanted(name)) visit(std::string_view(name));
  }
}

bool DirectoryNames::MarkInRuns(std::string_view name, bool removed) {
  std::optional<std::pair<std::size_t, std::size_t>> place;
  ForEachTwinInRuns(name, [&](std::string_view twin, std::size_t run, std::size_t ordinal) {
    if (twin == name) place.emplace(run, ordinal);
  });
  if (!place) return false;
  const auto [run, ordinal] = *place;
  std::vector<std::uint64_t>& bits = runs_[run].removed;
  if (bits.empty()) {
    if (!removed) return true;
    bits.resize(runs_[run].regularFiles.size());
  }
  const std::uint64_t bit = std::uint64_t{1} << (ordinal % 64);
  bits[ordinal / 64] = removed ? bits[ordinal / 64] | bit : bits[ordinal / 64] & ~bit;
  return true;
}

std::optional<std::string> DirectoryNames::FindIgnoringCase(std::string_view name) const {
  const std::optional<std::string_view> first = TwinsOf(name).first;
  if (!first) return std::nullopt;
  return std::string(*first);
}

DirectoryNames::Twins DirectoryNames::TwinsOf(std::string_view name) const {
  Twins twins;
  ForEachTwin(name, [&](std::string_view twin, bool) {
    twins.exact = twins.exact || twin == name;
    if (!twins.first || twin < *twins.first) twins.first = twin;
  });
  return twins;
}

std::optional<DirectoryNames::Twin> DirectoryNames::PreferredTwin(std::string_view name) const {
  std::optional<Twin> found;
  bool exact = false;
  ForEachTwin(name, [&](std::string_view twin, bool regularFile) {
    if (exact) return;
    exact = twin == name;
    if (exact || !found || twin < found->name) found = Twin{twin, regularFile};
  });
  return found;
}

std::optional<std::string> DirectoryNames::FindPreferringExact(std::string_view name) const {
  const std::optional<Twin> found = PreferredTwin(name);
  if (!found) return std::nullopt;
  return std::string(found->name);
}

DirectoryNames::Found DirectoryNames::KindPreferringExact(std::string_view name) const {
  const std::optional<Twin> found = PreferredTwin(name);
  if (!found) return Found::Nothing;
  return found->regularFile ? Found::RegularFile : Found::Other;
}

std::vector<std::string> DirectoryNames::Matching(std::string_view pattern) const {
  std::vector<std::pair<std::string, std::string_view>> found;  // as shown, as on the host
  ForEachName([&](std::string_view name) { return MatchesSearchPattern(pattern, name); },
              [&](std::string_view name) { found.emplace_back(UpperCased(name), name); });
  std::ranges::sort(found);
  std::vector<std::string> matches;
  matches.reserve(found.size());
  for (const auto& [shown, name] : found) matches.emplace_back(name);
  return matches;
}

std::vector<std::string> DirectoryNames::StartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  ForEachName([&](std::string_view name) { return name.starts_with(prefix); },
              [&](std::string_view name) { found.emplace_back(name); });
  return found;
}

DirectoryNames::ReadName DirectoryNames::NameInPiece(std::uint32_t offset, std::string_view name, bool regularFile) {
  // A host name is at most 255 bytes, so that its length fits the byte in front of it.
  name = name.substr(0, 255);
  const std::array<std::uint64_t, 2> start{FoldedNumber(name.data(), name.size()),
                                           name.size() > 8 ? FoldedNumber(name.data() + 8, name.size() - 8) : 0};
  return {start, offset, static_cast<std::uint8_t>(name.size()), regularFile};
}

void DirectoryNames::AddRun(const char* piece, std::span<ReadName> names) {
  if (names.empty()) return;
  const auto nameOf = [piece](const ReadName& read) { return std::string_view(piece + read.offset, read.size); };
  std::ranges::sort(names, [&](const ReadName& a, const ReadName& b) {
    if (a.foldedStart[0] != b.foldedStart[0]) return a.foldedStart[0] < b.foldedStart[0];
    if (a.foldedStart[1] != b.foldedStart[1]) return a.foldedStart[1] < b.foldedStart[1];
    return InRunOrder(nameOf(a), nameOf(b));
  });
  std::uint32_t size = 0;
  for (const ReadName& read : names) size += 1 + read.size;
  Run run{std::make_unique_for_overwrite<char[]>(size), size, {}, std::vector<std::uint64_t>((names.size() + 63) / 64), {}};
  run.groupStarts.reserve((names.size() + kGroupSize - 1) / kGroupSize);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % kGroupSize == 0) run.groupStarts.push_back(offset);
    if (names[i].regularFile) run.regularFiles[i / 64] |= std::uint64_t{1} << (i % 64);
    run.bytes[offset] = static_cast<char>(names[i].size);
    std::ranges::copy(nameOf(names[i]), run.bytes.get() + offset + 1);
    offset += 1 + names[i].size;
  }
  runs_.push_back(std::move(run));
}

std::vector<std::string>::iterator DirectoryNames::AddedFrom(std::string_view name) {
  const FoldedComparison compareWithName(name);
  return std::ranges::partition_point(added_, [&](const std::string& added) {
    const int folded = compareWithName(added);
    return folded != 0 ? folded < 0 : added < name;
  });
}

void DirectoryNames::Add(std::string_view name) {
  // A name the runs hold, removed since or not, is there again.
  if (MarkInRuns(name, false)) return;
  const auto at = AddedFrom(name);
  if (at == added_.end() || *at != name) added_.insert(at, std::string(name));
}

void DirectoryNames::Remove(std::string_view name) {
  if (const auto at = AddedFrom(name); at != added_.end() && *at == name) {
    added_.erase(at);
  } else {
    (void)MarkInRuns(name, true);
  }
}

timespec DirectoryIndex::HostRealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

const DosResult<DosPath>& DirectoryIndex::Parse(std::string_view text) {
  text = text.substr(0, text.find('\0'));
  ++parses_;
  ParsedText* oldest = &parsed_.front();
  for (ParsedText& parsed : parsed_) {
    if (parsed.lastUse != 0 && parsed.text == text) {
      parsed.lastUse = parses_;
      return parsed.path;
    }
    if (parsed.lastUse < oldest->lastUse) oldest = &parsed;
  }
  oldest->text.assign(text);
  oldest->path = ParseDosPath(text, drives_, Wildcards::NotFound);
  oldest->lastUse = parses_;
  return oldest->path;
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
  std::vector<DirectoryNames::ReadName> piece;
  int readError = 0;
  for (;;) {
    const ssize_t count = ::getdents64(fd, buffer.get(), kDirectoryReadBytes);
    if (count == 0) break;
    if (count < 0) {
      if (errno == EINTR) continue;
      readError = errno;
      break;
    }
    piece.clear();
    for (ssize_t offset = 0; offset < count;) {
      const auto* entry = reinterpret_cast<const dirent64*>(buffer.get() + offset);
      offset += entry->d_reclen;
      const std::string_view name = entry->d_name;
      if (name == "." || name == "..") continue;
      const auto at = static_cast<std::uint32_t>(entry->d_name - buffer.get());
      piece.push_back(DirectoryNames::NameInPiece(at, name, entry->d_type == DT_REG));
    }
    names.AddRun(buffer.get(), piece);
  }
  ::close(fd);
  if (readError != 0) return std::unexpected(ReportHostError(deviceErrors_, readError, HostCall::Read));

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

DosResult<std::optional<HostDirectory>> DirectoryIndex::HeldDirectory(std::string_view key) {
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

HostDirectory DirectoryIndex::Hold(std::string_view key, HostDirectory directory) {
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

void DirectoryIndex::KeepLookup(std::string_view key, HostEntry&& entry) {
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
    std::optional<HostFileIdentity> file;
    if (entry.status) file = HostFileIdentity{entry.status->st_dev, entry.status->st_ino};
    const KnownEntry known{HostFileIdentity{directory.status.st_dev, directory.status.st_ino}, directory.status.st_ctim,
                           file};
    if (knownCount_ >= kKeptLookups) {
      for (KnownSlot& slot : known_) slot.used = false;
      knownCount_ = 0;
    }
    const std::size_t hash = std::hash<std::string_view>{}(key);
    KnownSlot& slot = KnownSlotOf(key, hash);
    if (!slot.used) {
      slot.used = true;
      slot.hash = hash;
      slot.key.assign(key);
      ++knownCount_;
    }
    slot.entry = known;
  }
  lastLookup_.key.assign(key);
  lastLookup_.uses = uses_;
  lastLookup_.entry = std::move(entry);
}

DirectoryIndex::KnownSlot& DirectoryIndex::KnownSlotOf(std::string_view key, std::size_t hash) {
  // Never full: at most half the slots are used.
  for (std::size_t at = hash % known_.size();; at = (at + 1) % known_.size()) {
    KnownSlot& slot = known_[at];
    if (!slot.used || (slot.hash == hash && slot.key == key)) return slot;
  }
}

std::optional<std::optional<HostFileIdentity>> DirectoryIndex::KnownIdentity(std::string_view key,
                                                                            const HostDirectory& directory) {
  ++uses_;
  const KnownSlot& slot = KnownSlotOf(key, std::hash<std::string_view>{}(key));
  if (!slot.used) return std::nullopt;
  const KnownEntry& known = slot.entry;
  if (known.directory != HostFileIdentity{directory.status.st_dev, directory.status.st_ino} ||
      !SameTime(known.directoryChange, directory.status.st_ctim)) {
    return std::nullopt;
  }
  return known.file;
}

std::optional<HostEntry> DirectoryIndex::TakeLookup(std::string_view key) {
  if (!lastLookup_.entry || lastLookup_.key != key || lastLookup_.uses != uses_) {
    lastLookup_.entry.reset();
    return std::nullopt;
  }
  std::optional<HostEntry> entry = std::move(lastLookup_.entry);
  lastLookup_.entry.reset();
  return entry;
}

std::uint8_t DirectoryIndex::AttributesOf(const HostDirectory& directory, std::string_view name,
                                          const struct stat& status) {
  const Key key{status.st_dev, status.st_ino};
  if (const auto kept = attributes_.find(key); kept != attributes_.end() && SameTime(kept->second.changeTime, status.st_ctim)) {
    return StatusAttributes(status) | kept->second.hiddenAndSystem;
  }
  const timespec readStart = clock_();
  const std::uint8_t hiddenAndSystem = ReadHiddenAndSystemAt(directory, name);
  if (Nanoseconds(status.st_ctim) + TimestampUncertainty() < Nanoseconds(readStart)) {
    if (attributes_.size() >= kKeptAttributes) attributes_.clear();
    attributes_[key] = KeptAttributes{status.st_ctim, hiddenAndSystem};
  }
  return StatusAttributes(status) | hiddenAndSystem;
}

}  // namespace kovalix
