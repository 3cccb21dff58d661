// The names of the directories a run looked into: read in 1 MiB pieces, each a sorted run, used
// only while the directory's change time holds, bounded in number, patched with the program's own
// changes.
#include "platform/host/kept_names.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <vector>

#include "platform/host/errors.h"

namespace kovalix {
namespace {

// A run keeps using the same few directories: the input and output directories and, when a path
// is given in upper case, every directory above them. It uses them in turn for each entry, and a
// least-recently-used cache smaller than that cycle would read each of them again for every
// entry. The limit is far above any such cycle and only bounds a program that walks a tree.
constexpr std::size_t kKeptDirectories = 64;
// A directory is read in pieces of this size, each sorted into a run of its own: a million names
// of 12 characters take some 30 reads and runs. A lookup searches every run; a larger piece
// would cost more memory while it is sorted.
constexpr std::size_t kDirectoryReadBytes = 1 << 20;

// The host's own clock, whatever clock the index is given: the change times of the program's own
// changes are the host's, and are read against it.
[[nodiscard]] std::int64_t HostNow() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return Nanoseconds(now);
}

}  // namespace

bool KeptNames::IsCurrentAt(Kept& kept, const timespec& changeTime) {
  if (SameTime(kept.changeTime, changeTime)) return true;
  if (!kept.unseenUntil) return false;
  // The program's change came after the names were current, and ended at unseenUntil.
  const std::int64_t shown = Nanoseconds(changeTime);
  if (shown > Nanoseconds(kept.changeTime) && shown <= *kept.unseenUntil) {
    kept.changeTime = changeTime;
    kept.ownChangeTime = changeTime;
    kept.unseenUntil.reset();
    return true;
  }
  // No change can have been made after now.
  if (shown > HostNow() + TimestampUncertainty()) kept.lookAfterOwnChanges = true;
  return false;
}

DosResult<const DirectoryNames*> KeptNames::Of(const HostDirectory& directory) {
  const auto kept = kept_.find(Key{directory.status.st_dev, directory.status.st_ino});
  if (kept == kept_.end() || !IsCurrentAt(kept->second, directory.status.st_ctim)) return Reread(directory);
  kept->second.lastUse = ++useCount_;
  return &kept->second.names;
}

const DirectoryNames* KeptNames::CurrentAt(const struct stat& status) {
  const auto kept = kept_.find(Key{status.st_dev, status.st_ino});
  if (kept == kept_.end() || !IsCurrentAt(kept->second, status.st_ctim) || kept->second.names.MayMissChanges()) {
    return nullptr;
  }
  kept->second.lastUse = ++useCount_;
  return &kept->second.names;
}

DirectoryFacts* KeptNames::FactsAt(const struct stat& status) {
  const auto kept = kept_.find(Key{status.st_dev, status.st_ino});
  if (kept == kept_.end() || !IsCurrentAt(kept->second, status.st_ctim)) return nullptr;
  return &kept->second.facts;
}

bool KeptNames::IsOwnChange(const struct stat& status) {
  const auto kept = kept_.find(Key{status.st_dev, status.st_ino});
  if (kept == kept_.end() || !IsCurrentAt(kept->second, status.st_ctim)) return false;
  return kept->second.ownChangeTime && SameTime(*kept->second.ownChangeTime, status.st_ctim);
}

DosResult<const DirectoryNames*> KeptNames::Reread(const HostDirectory& directory) {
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
  names.mayMissChanges_ = !SettledBefore(status.st_ctim, readStart);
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
  if (const ChangedNames* changed = actions_.NamesChangedIn(status)) {
    for (const auto& [name, file] : *changed) file >= 0 ? names.Add(name) : names.Remove(name);
  }

  const Key key{status.st_dev, status.st_ino};
  bool lookAfterOwnChanges = false;
  if (const auto previous = kept_.find(key); previous != kept_.end()) {
    // Unchanged since the program's own change: that change is the recent one, and what another
    // program may have done in its tick is the risk a patch takes anyway. Without this, every
    // lookup that misses right after the program's own create would read the directory again.
    Kept& before = previous->second;
    if (before.unseenUntil) (void)IsCurrentAt(before, status.st_ctim);
    if (before.ownChangeTime && SameTime(*before.ownChangeTime, status.st_ctim)) names.mayMissChanges_ = false;
    lookAfterOwnChanges = before.lookAfterOwnChanges;
  } else if (kept_.size() >= kKeptDirectories) {
    kept_.erase(std::ranges::min_element(kept_, {}, [](const auto& entry) { return entry.second.lastUse; }));
  }
  Kept& kept = kept_[key];
  kept.changeTime = status.st_ctim;
  kept.unseenUntil.reset();
  kept.lookAfterOwnChanges = lookAfterOwnChanges;
  kept.lastUse = ++useCount_;
  kept.names = std::move(names);
  kept.facts = {};
  return &kept.names;
}

DirectoryNames* KeptNames::NamesToPatch(const HostDirectory& directory) {
  const struct stat& before = directory.status;
  const auto found = kept_.find(Key{before.st_dev, before.st_ino});
  if (found == kept_.end()) return nullptr;
  Kept& kept = found->second;
  // Names already out of date are left to be read again, and keep what was learnt of the
  // directory's clock.
  if (!IsCurrentAt(kept, before.st_ctim)) return nullptr;
  if (!kept.lookAfterOwnChanges) {
    kept.unseenUntil = HostNow();
    return &kept.names;
  }
  struct stat after{};
  if (::fstatat(directory.fd, directory.Reach("").c_str(), &after, 0) != 0 || after.st_ino != before.st_ino ||
      after.st_dev != before.st_dev) {
    kept_.erase(found);
    return nullptr;
  }
  kept.changeTime = after.st_ctim;
  kept.ownChangeTime = after.st_ctim;
  return &kept.names;
}

void KeptNames::NoteAdded(const HostDirectory& directory, std::string_view name) {
  if (DirectoryNames* names = NamesToPatch(directory)) names->Add(name);
}

void KeptNames::NoteRemoved(const HostDirectory& directory, std::string_view name) {
  if (DirectoryNames* names = NamesToPatch(directory)) names->Remove(name);
}

}  // namespace kovalix
