// The held directories: one descriptor for each directory path a run resolved, looked at with one
// fstat.
#include "platform/host/held_directories.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/host/entry.h"
#include "platform/host/errors.h"
#include "platform/host/regular_file_open.h"

namespace kovalix {
namespace {

// A run resolves three or four directory paths; the bound keeps a program that walks a tree from
// holding a descriptor for each directory it passes.
constexpr std::size_t kHeldDirectories = 64;

}  // namespace

HeldDirectories::~HeldDirectories() {
  for (const auto& [key, held] : held_) ::close(held.fd);
  for (const int fd : retired_) ::close(fd);
}

DosResult<std::optional<HostDirectory>> HeldDirectories::Look(std::string_view key) {
  const auto found = held_.find(key);
  if (found == held_.end()) return std::nullopt;
  HostDirectory directory{found->second.hostPath, {}, found->second.fd, clock_(), found->second.foldsCase};
  if (::fstat(directory.fd, &directory.status) != 0) {
    return std::unexpected(ReportHostError(deviceErrors_, errno, HostCall::Other));
  }
  if (directory.status.st_nlink > 0) {
    ++looks_[found->second.identity];
    found->second.latest = directory.status;
    found->second.latestLookedAt = directory.lookedAt;
    return directory;
  }
  // Removed: nothing can be found or made in it any more, so the path is resolved afresh. The
  // descriptor stays open, as an entry found in it may still name it.
  retired_.push_back(found->second.fd);
  looks_.erase(found->second.identity);
  held_.erase(found);
  return std::nullopt;
}

HostDirectory HeldDirectories::Hold(std::string_view key, HostDirectory directory) {
  if (held_.size() + retired_.size() >= kHeldDirectories || held_.contains(key)) return directory;
  const int fd = ::openat(directory.fd, directory.Reach("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return directory;
  // Held only while it is the directory the resolution found (a rename in between is not kept),
  // and never with the last descriptor, which a DOS handle may need: the directory is then
  // reached by its path.
  const timespec lookedAt = clock_();
  struct stat status{};
  if (::fstat(fd, &status) != 0 || status.st_dev != directory.status.st_dev || status.st_ino != directory.status.st_ino ||
      !DescriptorAvailable()) {
    ::close(fd);
    return directory;
  }
  const HostFileIdentity identity = IdentityOf(status);
  held_.emplace(key, Held{directory.path, fd, identity, directory.foldsCase, status, lookedAt});
  ++looks_[identity];
  return HostDirectory{directory.path, status, fd, lookedAt, directory.foldsCase};
}

bool HeldDirectories::LookAgain(HostDirectory& directory) {
  directory.lookedAt = clock_();
  if (::fstatat(directory.fd, directory.Reach("").c_str(), &directory.status, 0) != 0) return false;
  if (directory.fd != AT_FDCWD) {
    if (const auto found = looks_.find(IdentityOf(directory.status));
        found != looks_.end()) {
      ++found->second;
      NoteLook(directory);
    }
  }
  return true;
}

void HeldDirectories::NoteLook(const HostDirectory& directory) {
  const HostFileIdentity identity = IdentityOf(directory.status);
  for (auto& [key, held] : held_) {
    if (held.identity != identity) continue;
    held.latest = directory.status;
    held.latestLookedAt = directory.lookedAt;
  }
}

std::optional<HostDirectory> HeldDirectories::WithIdentity(const HostFileIdentity& identity) const {
  for (const auto& [key, held] : held_) {
    if (held.identity == identity) {
      return HostDirectory{held.hostPath, held.latest, held.fd, held.latestLookedAt, held.foldsCase};
    }
  }
  return std::nullopt;
}

std::optional<std::uint64_t> HeldDirectories::LatestLook(const HostFileIdentity& identity) const {
  const auto found = looks_.find(identity);
  if (found == looks_.end()) return std::nullopt;
  return found->second;
}

void HeldDirectories::NoteChanged(const HostFileIdentity& identity) {
  if (const auto found = looks_.find(identity); found != looks_.end()) ++found->second;
}

}  // namespace kovalix
