// A source held for its move on the host: opened as it was found, under a read lease where the
// host gives one, with what would bar its delete.
#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <utility>

#include "platform/dos/device_error.h"
#include "platform/host/entry.h"
#include "platform/host/file_refusals.h"
#include "platform/host/files.h"
#include "platform/host/path_resolution.h"
#include "platform/host/regular_file_open.h"

namespace kovalix {
namespace {

// Holds the ordinary file named in directory, which the caller found as seen (its type, device
// and inode), with its DOS attributes: opened read-only as that very file and put under a read
// lease, which leases keeps for as long as the hold lasts. A file the program writes itself is
// held without a lease (Unasked), as one that cannot be opened is. What bars its delete is taken
// from what is known of the directory (facts), where that is known.
SourceHold HoldHostSource(HostActions& actions, const HostDirectory& directory, DirectoryFacts* facts,
                          const std::string& name, const struct stat& seen, std::uint8_t attributes,
                          bool writtenByProgram, HeldLeases& leases) {
  if (!S_ISREG(seen.st_mode)) return {};
  // What keeps the hold from opening the file is met again, and reported, by the copy's open.
  DeviceErrorNotification unreported;
  auto file = OpenRegularFile(actions, unreported, directory.fd, directory.Reach(name), seen, O_RDONLY, LastLink::Refuse);
  if (!file) return {};
  const DeleteBar bar = DeleteBarOf(directory, file->status, attributes, facts);
  // A file the program writes itself (the master directory file, listed) is copied without a
  // lease, and its delete refused, as on DOS.
  if (writtenByProgram) {
    ::close(file->fd);
    return SourceHold{SourceLeaseState::Unasked, bar};
  }
  std::unique_ptr<SourceLease> lease;
  switch (SourceLease::Take(file->fd, file->status, SourceLease::FdOf::ItsOwn, lease)) {
    case SourceLease::Taken::Held:
      return SourceHold{SourceLeaseState::Held, bar, leases.Keep(std::move(lease))};
    case SourceLease::Taken::Busy:
      ::close(file->fd);
      return SourceHold{SourceLeaseState::Busy, bar};
    case SourceLease::Taken::NotOffered:
      break;
  }
  ::close(file->fd);
  return SourceHold{SourceLeaseState::NotOffered, bar};
}

}  // namespace

// The host's files hold the snapshot's file in the directory the run holds for the path, which the
// snapshot names.
SourceHold HostFiles::HoldSource(std::string_view text, const FileSnapshot& snapshot) {
  const auto& path = index_.Parse(text);
  if (!path) return {};
  std::optional<HostDirectory> directory = index_.Held().WithIdentity(snapshot.directory);
  if (!directory) {
    auto resolved = ResolveDirectories(index_, *path);
    if (!resolved || IdentityOf(resolved->status) != snapshot.directory) return {};
    directory = std::move(*resolved);
  }
  struct stat seen{};
  seen.st_mode = snapshot.mode;
  seen.st_dev = snapshot.identity.device;
  seen.st_ino = snapshot.identity.inode;
  seen.st_ctim = timespec{snapshot.changeSeconds, snapshot.changeNanoseconds};
  // The directory as the run's latest look found it, the snapshot's look: what is known of it then.
  return HoldHostSource(index_.Actions(), *directory, index_.FactsOf(*directory), snapshot.hostName, seen,
                        index_.AttributesOf(*directory, snapshot.hostName, seen),
                        files_.WritesTo(snapshot.identity, index_.Actions()), heldLeases_);
}

}  // namespace kovalix
