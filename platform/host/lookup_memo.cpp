// The memo of a run's lookups: one entry for the call right after its lookup, and the files of
// the last paths looked up, bounded in number.
#include "platform/host/lookup_memo.h"

#include <utility>

#include "platform/host/change_times.h"

namespace kovalix {
namespace {

// A run checks a few paths again and again for each entry: its source, its destination and the
// master directory file. Far more than those are kept, and all are forgotten at once when the
// bound is met.
constexpr std::size_t kKnownPaths = 64;

[[nodiscard]] HostFileIdentity DirectoryIdentity(const HostDirectory& directory) {
  return {directory.status.st_dev, directory.status.st_ino};
}

}  // namespace

void LookupMemo::Keep(std::string_view key, HostEntry&& entry, const HeldDirectories& held, bool settled) {
  const std::optional<std::uint64_t> look = held.LatestLook(DirectoryIdentity(entry.directory));
  if (settled && look) {
    std::optional<HostFileIdentity> file;
    if (entry.status) file = HostFileIdentity{entry.status->st_dev, entry.status->st_ino};
    if (known_.size() >= kKnownPaths) known_.clear();
    const KnownEntry known{DirectoryIdentity(entry.directory), entry.directory.status.st_ctim, file};
    if (const auto found = known_.find(key); found != known_.end()) {
      found->second = known;
    } else {
      known_.emplace(std::string(key), known);
    }
  }
  last_.key.assign(key);
  last_.look = look.value_or(0);
  last_.entry.reset();
  if (look) last_.entry = std::move(entry);
}

std::optional<HostEntry> LookupMemo::Take(std::string_view key, const HeldDirectories& held) {
  std::optional<HostEntry> entry = std::exchange(last_.entry, std::nullopt);
  if (!entry || last_.key != key || held.LatestLook(DirectoryIdentity(entry->directory)) != last_.look) return std::nullopt;
  return entry;
}

std::optional<std::optional<HostFileIdentity>> LookupMemo::KnownIdentity(std::string_view key,
                                                                        const HostDirectory& directory) const {
  const auto found = known_.find(key);
  if (found == known_.end()) return std::nullopt;
  const KnownEntry& known = found->second;
  if (known.directory != DirectoryIdentity(directory) || !SameTime(known.directoryChange, directory.status.st_ctim)) {
    return std::nullopt;
  }
  return known.file;
}

void LookupMemo::Forget(const HostFileIdentity& directory) {
  std::erase_if(known_, [&](const auto& known) { return known.second.directory == directory; });
}

}  // namespace kovalix
