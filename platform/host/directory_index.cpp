// The directory index: its parts, and the hidden and system bits of the files looked at.
#include "platform/host/directory_index.h"

#include <time.h>

#include "platform/host/access_acl.h"
#include "platform/host/attributes.h"
#include "platform/host/entry.h"

namespace kovalix {
namespace {

// Room for the attributes of every file of a listing of 1,000 entries in both directories.
constexpr std::size_t kKeptAttributes = 4096;

}  // namespace

timespec DirectoryIndex::HostRealTime() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now;
}

DosResult<DosPath> DirectoryIndex::Parse(std::string_view text) const {
  return ParseDosPath(text.substr(0, text.find('\0')), drives_, Wildcards::NotFound);
}

void DirectoryIndex::NoteAdded(const HostDirectory& directory, std::string_view name) {
  names_.NoteAdded(directory, name);
  held_.NoteChanged(IdentityOf(directory.status));
  lookups_.Forget(IdentityOf(directory.status));
}

void DirectoryIndex::NoteRemoved(const HostDirectory& directory, std::string_view name) {
  names_.NoteRemoved(directory, name);
  held_.NoteChanged(IdentityOf(directory.status));
  lookups_.Forget(IdentityOf(directory.status));
}

bool DirectoryIndex::Settled(const HostDirectory& directory) {
  // The change time is far enough back, or is that of the program's own last change in the
  // directory: what another program does in the same tick is then the risk that patching the
  // directory's names takes already.
  return names_.IsOwnChange(directory.status) || SettledBefore(directory.status.st_ctim, directory.lookedAt);
}

void DirectoryIndex::KeepLookup(std::string_view key, HostEntry&& entry) {
  const bool settled = Settled(entry.directory);
  lookups_.Keep(key, std::move(entry), held_, settled);
}

void DirectoryIndex::NoteLookup(std::string_view key, const HostEntry& entry) {
  lookups_.NoteFile(key, entry, held_, Settled(entry.directory));
}

bool DirectoryIndex::GivesDefaultAcl(const HostDirectory& directory) {
  DirectoryFacts* const facts = FactsOf(directory);
  if (facts != nullptr && facts->givesDefaultAcl) return *facts->givesDefaultAcl;
  const bool gives = HasDefaultAcl(directory.fd, directory.path);
  if (facts != nullptr) facts->givesDefaultAcl = gives;
  return gives;
}

std::uint8_t DirectoryIndex::AttributesOf(const HostDirectory& directory, std::string_view name,
                                          const struct stat& status) {
  const Key key{status.st_dev, status.st_ino};
  if (const auto kept = attributes_.find(key); kept != attributes_.end() && SameTime(kept->second.changeTime, status.st_ctim)) {
    return StatusAttributes(status) | kept->second.hiddenAndSystem;
  }
  const timespec readStart = clock_();
  const std::uint8_t hiddenAndSystem = ReadHiddenAndSystemAt(directory, name);
  if (SettledBefore(status.st_ctim, readStart)) {
    if (attributes_.size() >= kKeptAttributes) attributes_.clear();
    attributes_[key] = KeptAttributes{status.st_ctim, hiddenAndSystem};
  }
  return StatusAttributes(status) | hiddenAndSystem;
}

}  // namespace kovalix
