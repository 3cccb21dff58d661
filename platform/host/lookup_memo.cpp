// The memo of a run's lookups: one entry for the call right after its lookup, and the files of
// the last paths looked up, bounded in number.
#include "platform/host/lookup_memo.h"

#include <utility>

#include "platform/host/change_times.h"
#include "platform/host/entry.h"

namespace kovalix {
namespace {

// A run checks a few paths again and again for each entry: its source, its destination and the
// master directory file. Far more than those are kept; when the bound is met, the older half is
// forgotten at once, and the paths of the entry under way stay among the newer.
constexpr std::size_t kKnownPaths = 32;

}  // namespace

void LookupMemo::NoteFile(std::string_view key, const HostEntry& entry, const HeldDirectories& held, bool settled) {
  if (!settled || !held.LatestLook(IdentityOf(entry.directory.status))) return;
  std::optional<HostFileIdentity> file;
  if (entry.status) file = IdentityOf(*entry.status);
  const KnownEntry known{IdentityOf(entry.directory.status), entry.directory.status.st_ctim, file};
  if (const auto found = known_.find(key); found != known_.end()) {
    found->second = known;
    return;
  }
  if (known_.size() >= kKnownPaths) older_ = std::exchange(known_, {});
  if (const auto older = older_.find(key); older != older_.end()) older_.erase(older);
  known_.emplace(std::string(key), known);
}

void LookupMemo::Keep(std::string_view key, HostEntry&& entry, const HeldDirectories& held, bool settled) {
  const std::optional<std::uint64_t> look = held.LatestLook(IdentityOf(entry.directory.status));
  NoteFile(key, entry, held, settled);
  last_.key.assign(key);
  last_.look = look.value_or(0);
  last_.entry.reset();
  if (look) last_.entry = std::move(entry);
}

std::optional<HostEntry> LookupMemo::Take(std::string_view key, const HeldDirectories& held) {
  std::optional<HostEntry> entry = std::exchange(last_.entry, std::nullopt);
  if (!entry || last_.key != key || held.LatestLook(IdentityOf(entry->directory.status)) != last_.look) return std::nullopt;
  return entry;
}

std::optional<std::optional<HostFileIdentity>> LookupMemo::KnownIdentity(std::string_view key,
                                                                        const HostDirectory& directory) const {
  const KnownEntry* kept = nullptr;
  if (const auto found = known_.find(key); found != known_.end()) {
    kept = &found->second;
  } else if (const auto older = older_.find(key); older != older_.end()) {
    kept = &older->second;
  }
  if (kept == nullptr) return std::nullopt;
  const KnownEntry& known = *kept;
  if (known.directory != IdentityOf(directory.status) || !SameTime(known.directoryChange, directory.status.st_ctim)) {
    return std::nullopt;
  }
  return known.file;
}

void LookupMemo::Forget(const HostFileIdentity& directory) {
  std::erase_if(known_, [&](const auto& known) { return known.second.directory == directory; });
}

}  // namespace kovalix
