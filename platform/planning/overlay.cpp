// The overlay: lookups that lay the names the plan has given or taken away over the host's entries,
// and the planned files kept by identity.
#include "platform/planning/overlay.h"

#include <fcntl.h>

#include <algorithm>
#include <ctime>
#include <limits>
#include <utility>

#include "platform/dos/dos_name_match.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_time.h"

namespace kovalix {
namespace {

// No host device has this number, so no file the plan makes can be taken for a host file.
constexpr std::uint64_t kPlannedDevice = std::numeric_limits<std::uint64_t>::max();

// Names the plan has taken away count too, so a removed "A.TXT" also sends a lookup of "a.txt"
// past the host's own answer.
[[nodiscard]] bool HoldsTwinOf(const auto& changed, std::string_view name) {
  return std::ranges::any_of(changed, [&](const auto& change) { return EqualIgnoringCase(change.first, name); });
}

}  // namespace

// The plan's state comes first, here and in the two methods below. Without it the host's status is
// read unchecked, so the entry must be one that exists.
HostFileIdentity PlannedEntry::Identity() const {
  return planned != nullptr ? planned->identity : IdentityOfStatus(*host->status);
}

FileFacts PlannedEntry::Facts() const {
  if (planned != nullptr) return FileFacts{true, (planned->attributes & kAttributeReadOnly) != 0};
  return FactsOf(*host->status);
}

std::uint64_t PlannedEntry::Size() const {
  if (planned != nullptr) return planned->size;
  // Directories and devices count as 0 bytes, whatever st_size the host gives them.
  return S_ISREG(host->status->st_mode) ? static_cast<std::uint64_t>(host->status->st_size) : 0;
}

DosFileStamp PlannedStampNow() { return DosStampFromHostTime(std::time(nullptr)); }

PlannedEntry PlanningOverlay::FromHost(PlannedEntry entry, HostEntry host) {
  entry.name = host.name;
  if (!host.Exists()) return entry;
  // Found by identity and not by name, so a host file the plan has changed shows its planned state
  // under each of its hard links.
  entry.planned = Find(IdentityOfStatus(*host.status));
  entry.host = std::move(host);
  return entry;
}

PlannedEntry PlanningOverlay::FromPlan(PlannedEntry entry, const std::string& name,
                                       const std::optional<HostFileIdentity>& file) {
  entry.name = name;
  // A name taken away has no file: the entry then keeps its name but has neither a planned nor a
  // host side, which is how a missing file looks.
  if (file) entry.planned = Find(*file);
  return entry;
}

DosResult<PlannedEntry> PlanningOverlay::Look(const DosPath& path) {
  auto directory = ResolveDirectories(index_, path);
  if (!directory) return std::unexpected(directory.error());
  // A path with no last name stands for the directory itself, answered with the status already at
  // hand.
  if (path.Name().empty()) {
    PlannedEntry entry{*directory, IdentityOfStatus(directory->status), ""};
    entry.host = HostEntry{*directory, "", directory->status};
    return entry;
  }
  return LookUp(*directory, path.Name());
}

DosResult<PlannedEntry> PlanningOverlay::LookUp(const HostDirectory& directory, std::string_view name) {
  PlannedEntry entry{directory, IdentityOfStatus(directory.status), std::string(name)};
  const auto changed = names_.find(entry.directoryIdentity);
  // With no changed name equal to this one but for case, the host's lookup alone decides.
  if (changed == names_.end() || !HoldsTwinOf(changed->second, name)) {
    auto host = LookUpName(index_, directory, name);
    if (!host) return std::unexpected(host.error());
    return FromHost(std::move(entry), std::move(*host));
  }
  const ChangedNames& names = changed->second;
  // The name itself first, as the host's lookup takes it.
  if (const auto exact = names.find(name); exact != names.end()) {
    // A removed exact name goes on to the twins and not to the host, which still has the file:
    // with "a.txt" removed, "A.TXT" may yet answer.
    if (exact->second) return FromPlan(std::move(entry), exact->first, exact->second);
  } else {
    auto host = LookUpName(index_, directory, name);
    if (!host) return std::unexpected(host.error());
    // The host may answer with a twin, which the plan may have removed, so only the exact spelling
    // is taken here.
    if (host->Exists() && host->name == name) return FromHost(std::move(entry), std::move(*host));
  }
  // Then a twin, as the host's lookup picks one.
  std::optional<std::string> first;
  const auto consider = [&](const std::string& candidate) {
    if (LookupPrefers(name, candidate, first)) first = candidate;
  };
  auto hostNames = index_.NamesOf(directory);
  if (!hostNames) return std::unexpected(hostNames.error());
  for (const std::string& twin : (*hostNames)->Matching(name)) {
    // Changed names are left out: the removed ones must not answer, and the placed ones have their
    // turn in the next loop.
    if (!names.contains(twin)) consider(twin);
  }
  for (const auto& [changedName, file] : names) {
    if (file && EqualIgnoringCase(changedName, name)) consider(changedName);
  }
  // No twin is left, so the entry goes back under the name asked for, with no file.
  if (!first) return entry;
  if (const auto planned = names.find(*first); planned != names.end()) {
    return FromPlan(std::move(entry), planned->first, planned->second);
  }
  return Exact(directory, *first);
}

// Takes the one spelling given and tries no twins. A change in the plan, a removal included, hides
// whatever the host has under that name.
DosResult<PlannedEntry> PlanningOverlay::Exact(const HostDirectory& directory, std::string_view name) {
  PlannedEntry entry{directory, IdentityOfStatus(directory.status), std::string(name)};
  if (const auto changed = names_.find(entry.directoryIdentity); changed != names_.end()) {
    if (const auto found = changed->second.find(name); found != changed->second.end()) {
      return FromPlan(std::move(entry), found->first, found->second);
    }
  }
  HostEntry host{directory, std::string(name), std::nullopt};
  struct stat status {};
  // The first call doesn't follow a link, so it can tell that the name is one; the second gets the
  // target's status. A dangling link, or a name that can't be looked up, leaves the status empty.
  if (::fstatat(directory.fd, host.Reach().c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
    host.nameIsLink = S_ISLNK(status.st_mode);
    if (!host.nameIsLink || ::fstatat(directory.fd, host.Reach().c_str(), &status, 0) == 0) host.status = status;
  }
  return FromHost(std::move(entry), std::move(host));
}

DosResult<std::vector<std::string>> PlanningOverlay::Matching(const HostDirectory& directory,
                                                              std::string_view pattern) {
  auto hostNames = index_.NamesOf(directory);
  if (!hostNames) return std::unexpected(hostNames.error());
  std::vector<std::string> matches = (*hostNames)->Matching(pattern);
  if (const auto changed = names_.find(IdentityOfStatus(directory.status)); changed != names_.end()) {
    // Every changed name goes first and the placed ones come back below, so a name both on the
    // host and placed by the plan is listed once.
    std::erase_if(matches, [&](const std::string& name) { return changed->second.contains(name); });
    for (const auto& [name, file] : changed->second) {
      if (file && MatchesSearchPattern(pattern, name)) matches.push_back(name);
    }
    // As the search shows them: by their upper-case names, twins in their own order.
    std::ranges::sort(matches, [](const std::string& a, const std::string& b) {
      // "b.txt", "a.txt" and "A.TXT" come out as "A.TXT", "a.txt", "b.txt": the upper-case forms
      // decide, then the names as spelled.
      return std::pair(UpperCased(a), std::string_view(a)) < std::pair(UpperCased(b), std::string_view(b));
    });
  }
  return matches;
}

// The first call for a host file copies its size, stamp and attributes into the plan; later calls
// return that same state with the changes made since. The host entry must have a status.
PlannedFile& PlanningOverlay::Plan(const HostEntry& host) {
  const HostFileIdentity identity = IdentityOfStatus(*host.status);
  if (PlannedFile* planned = Find(identity)) return *planned;
  const auto size = static_cast<std::uint64_t>(host.status->st_size);
  return Keep(PlannedFile{identity,
                          size,
                          DosStampFromHostTime(host.status->st_mtim.tv_sec),
                          index_.AttributesOf(host.directory, host.name, *host.status),
                          0,
                          size,
                          {},
                          true});
}

PlannedFile PlanningOverlay::NewFile() {
  PlannedFile file;
  // Counted from 1, so no two files made by one overlay share an identity. The file isn't in the
  // overlay until it is given to Keep.
  file.identity = HostFileIdentity{kPlannedDevice, ++madeFiles_};
  file.stamp = PlannedStampNow();
  return file;
}

PlannedFile& PlanningOverlay::Keep(PlannedFile file) {
  const HostFileIdentity identity = file.identity;
  // A file already kept under this identity is replaced.
  return files_.insert_or_assign(identity, std::move(file)).first->second;
}

PlannedFile* PlanningOverlay::Find(const HostFileIdentity& identity) {
  const auto found = files_.find(identity);
  return found == files_.end() ? nullptr : &found->second;
}

void PlanningOverlay::Place(const HostFileIdentity& directory, const std::string& name, const HostFileIdentity& file) {
  // Overrides an earlier removal or placing of the name. Only the identity is noted, so the file
  // must also be kept for a lookup to find it.
  names_[directory].insert_or_assign(name, file);
}

void PlanningOverlay::Remove(const HostFileIdentity& directory, const std::string& name) {
  // The name stays, marked as having no file; erasing it would let the host's file show through
  // again. The file's own state is left in place for its other names.
  names_[directory].insert_or_assign(name, std::nullopt);
}

}  // namespace kovalix
