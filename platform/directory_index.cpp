#include "platform/directory_index.h"

#include <dirent.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/dos_name_match.h"
#include "platform/host_errors.h"

namespace kovalix {
namespace {

// A run keeps using the same few directories: the input and output directories and, when a path
// is given in upper case, every directory above them. It uses them in turn for each entry, and a
// least-recently-used cache smaller than that cycle would read each of them again for every
// entry. The limit is far above any such cycle and only bounds a program that walks a tree.
constexpr std::size_t kCachedDirectories = 64;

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

std::size_t DirectoryNames::FoldedHash::operator()(std::string_view name) const {
  std::size_t hash = 14695981039346656037u;  // FNV-1a
  for (const char c : name) hash = (hash ^ static_cast<unsigned char>(FoldCase(c))) * 1099511628211u;
  return hash;
}

bool DirectoryNames::FoldedEqual::operator()(std::string_view a, std::string_view b) const {
  return EqualIgnoringCase(a, b);
}

std::optional<std::string> DirectoryNames::FindIgnoringCase(std::string_view name) const {
  const auto [first, last] = names_.equal_range(name);
  if (first == last) return std::nullopt;
  return *std::min_element(first, last);
}

std::vector<std::string> DirectoryNames::Matching(std::string_view pattern) const {
  std::vector<std::pair<std::string, std::string_view>> found;  // as shown, as on the host
  for (const std::string& name : names_) {
    if (MatchesSearchPattern(pattern, name)) found.emplace_back(FoldCase(name), name);
  }
  std::ranges::sort(found);
  std::vector<std::string> matches;
  matches.reserve(found.size());
  for (const auto& [shown, name] : found) matches.emplace_back(name);
  return matches;
}

void DirectoryNames::Add(std::string_view name) {
  const auto [first, last] = names_.equal_range(name);
  if (std::find(first, last, name) == last) names_.emplace(name);
}

void DirectoryNames::Remove(std::string_view name) {
  const auto [first, last] = names_.equal_range(name);
  const auto found = std::find(first, last, name);
  if (found != last) names_.erase(found);
}

timespec DirectoryIndex::HostRealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

DosResult<const DirectoryNames*> DirectoryIndex::NamesOf(const std::string& path, const struct stat& status) {
  const auto cached = cache_.find(Key{status.st_dev, status.st_ino});
  if (cached == cache_.end() || !SameTime(cached->second.changeTime, status.st_ctim)) return Reread(path);
  cached->second.lastUse = ++useCount_;
  return &cached->second.names;
}

DosResult<const DirectoryNames*> DirectoryIndex::Reread(const std::string& path) {
  const timespec readStart = clock_();
  const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ReportHostError(deviceErrors_, errno, HostCall::Read));
  struct stat status{};
  DIR* directory = ::fstat(fd, &status) == 0 ? ::fdopendir(fd) : nullptr;
  if (directory == nullptr) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(ReportHostError(deviceErrors_, error, HostCall::Read));
  }

  DirectoryNames names;
  names.mayMissChanges_ = Nanoseconds(status.st_ctim) + TimestampUncertainty() >= Nanoseconds(readStart);
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(directory);
    if (entry == nullptr) break;
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.names_.emplace(name);
  }
  const int readError = errno;
  ::closedir(directory);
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

DirectoryNames* DirectoryIndex::NamesToPatch(const std::string& path, const struct stat& statusBefore) {
  const auto cached = cache_.find(Key{statusBefore.st_dev, statusBefore.st_ino});
  if (cached == cache_.end()) return nullptr;
  struct stat statusAfter{};
  if (!SameTime(cached->second.changeTime, statusBefore.st_ctim) || ::stat(path.c_str(), &statusAfter) != 0 ||
      statusAfter.st_ino != statusBefore.st_ino || statusAfter.st_dev != statusBefore.st_dev) {
    cache_.erase(cached);
    return nullptr;
  }
  cached->second.changeTime = statusAfter.st_ctim;
  cached->second.ownChangeTime = statusAfter.st_ctim;
  return &cached->second.names;
}

void DirectoryIndex::NoteAdded(const std::string& path, const struct stat& statusBefore, std::string_view name) {
  if (DirectoryNames* names = NamesToPatch(path, statusBefore)) names->Add(name);
}

void DirectoryIndex::NoteRemoved(const std::string& path, const struct stat& statusBefore, std::string_view name) {
  if (DirectoryNames* names = NamesToPatch(path, statusBefore)) names->Remove(name);
}

}  // namespace kovalix
