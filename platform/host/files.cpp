// The file services on the host, call by call: each resolves its DOS path through the directory
// index and turns the host's errors into DOS errors or device errors.
#include "platform/host/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/host/access_acl.h"
#include "platform/host/file_refusals.h"
#include "platform/host/attributes.h"
#include "platform/host/copy.h"
#include "platform/host/path_resolution.h"
#include "platform/host/regular_file_open.h"
#include "platform/host/user_attributes.h"

namespace kovalix {
namespace {

// Ordinary files get every permission the umask leaves, as any host program's files do.
constexpr mode_t kNewFileMode = 0666;

[[nodiscard]] int OpenHostFile(HostActions& actions, const HostEntry& entry, int flags) {
  const std::string reach = entry.Reach();
  int fd = -1;
  do {
    fd = actions.Open(entry.directory.fd, reach.c_str(), flags | O_CLOEXEC | O_NOCTTY, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

[[nodiscard]] DosError CloseAfterRefusal(int fd, DosError error) {
  ::close(fd);
  return error;
}

// The times a stamp puts on the file: a copy's destination takes its source's access time too.
[[nodiscard]] std::array<timespec, 2> StampTimes(const OpenedFile& file, std::time_t stamp) {
  if (file.pendingCopy) return CopyTimes(*file.pendingCopy, stamp);
  return {timespec{0, UTIME_OMIT}, timespec{stamp, 0}};
}

// Gives back the room reserved for a copy that its writes did not reach, by cutting the file at
// its own size; the cut sets the file's time, as a write does. A copy that filled its room has
// nothing to give back. False, with errno, when the file cannot be cut.
[[nodiscard]] bool GiveBackReservedRoom(OpenedFile& file) {
  const off_t reservedEnd = std::exchange(file.reservedEnd, 0);
  if (reservedEnd == 0) return true;
  struct stat written{};
  if (::fstat(file.fd, &written) != 0) return false;
  if (written.st_size >= reservedEnd) return true;
  file.writtenSinceStamp = true;
  return ::ftruncate(file.fd, written.st_size) == 0;
}

// The existing entry a path names; FileNotFound when there is none.
[[nodiscard]] DosResult<HostEntry> ResolveExisting(DirectoryIndex& index, std::string_view text) {
  const auto& path = ParseFilePath(index, text);
  if (!path) return std::unexpected(path.error());
  auto entry = ResolvePath(index, *path);
  if (entry && !entry->Exists()) return std::unexpected(DosError::FileNotFound);
  return entry;
}

}  // namespace

HostFiles::HostFiles(DirectoryIndex& index, DeviceErrorNotification& deviceErrors, ClockServices& clock)
    : index_(index),
      deviceErrors_(deviceErrors),
      clock_(clock),
      uniqueNameCounter_(static_cast<std::uint32_t>(std::time(nullptr)) ^
                         static_cast<std::uint32_t>(::getpid()) << 12) {
  KeepLocalTimeZone();
}

HostFiles::~HostFiles() {
  for (const int fd : runDirectoryLocks_) ::close(fd);
}

// Makes a file that Create gave back carry the attributes asked for. The handle stays writable,
// as on DOS, even when the file is made read-only.
DosStatus HostFiles::ApplyCreatedAttributes(int fd, std::uint8_t attribute) {
  if ((attribute & kAttributeReadOnly) != 0) {
    struct stat status{};
    if (::fstat(fd, &status) != 0 || ::fchmod(fd, status.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) != 0) {
      return std::unexpected(HostError(errno, HostCall::Create));
    }
  }
  const std::uint8_t hiddenAndSystem = attribute & (kAttributeHidden | kAttributeSystem);
  if (hiddenAndSystem != 0) {
    char value[8];
    const int length = std::snprintf(value, sizeof value, "0x%x", attribute);
    if (::fsetxattr(fd, "user.DOSATTRIB", value, static_cast<std::size_t>(length), 0) != 0) {
      return std::unexpected(HostError(errno, HostCall::Create));
    }
  }
  return {};
}

// Creates the file at entry, or empties the ordinary file that is there.
DosResult<int> HostFiles::CreateHostFile(const HostEntry& entry, WhereAFileIs existing) {
  int fd = OpenHostFile(index_.Actions(), entry, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    index_.NoteAdded(entry.directory, entry.name);
    return fd;
  }
  if (errno != EEXIST) return std::unexpected(HostError(errno, HostCall::Create));
  if (existing == WhereAFileIs::Leave) return std::unexpected(DosError::FileExists);

  // Refusals are decided on the opened file, before anything of it is lost.
  auto file = OpenRegularFile(index_.Actions(), deviceErrors_, entry.directory.fd, entry.Reach(), std::nullopt, O_RDWR, LastLink::Follow);
  if (!file) return std::unexpected(file.error());
  if (auto refused = OpenRefusal(file->status, OpenAccess::ReadWrite); !refused) {
    return std::unexpected(CloseAfterRefusal(file->fd, refused.error()));
  }
  if (::ftruncate(file->fd, 0) != 0) return std::unexpected(CloseAfterRefusal(file->fd, HostError(errno, HostCall::Create)));
  return file->fd;
}

// The next candidate for a unique name: eight digits, which no other spelling can match
// ignoring case, so that a new name never shadows an existing one.
std::string HostFiles::NextUniqueName() {
  char name[9];
  std::snprintf(name, sizeof name, "%08u", ++uniqueNameCounter_ % 100'000'000u);
  return name;
}

DosResult<FileHandle> HostFiles::OpenFile(std::string_view text, OpenAccess access) {
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DescriptorAvailable() ? DosError::FileNotFound : DosError::TooManyOpenFiles);

  const int flags = access == OpenAccess::Read ? O_RDONLY : access == OpenAccess::Write ? O_WRONLY : O_RDWR;
  auto file = OpenRegularFile(index_.Actions(), deviceErrors_, entry->directory.fd, entry->Reach(), entry->status, flags, LastLink::Follow);
  if (!file) return std::unexpected(file.error());
  if (auto refused = OpenRefusal(file->status, access); !refused) {
    return std::unexpected(CloseAfterRefusal(file->fd, refused.error()));
  }
  return AddOpened(*file, access);
}

DosResult<FileHandle> HostFiles::OpenCopySource(std::string_view text, const FileSnapshot* snapshot) {
  // A source held for its move is read through the open file its lease is on.
  const SourceLease* lease = snapshot != nullptr ? heldLeases_.On(snapshot->identity) : nullptr;
  if (std::shared_ptr<const SharedDescriptor> descriptor = lease != nullptr ? lease->Descriptor() : nullptr) {
    // No writer has had the file open since the lease was taken: its status then is its status.
    const RegularFile file{descriptor->Fd(), lease->Status()};
    return AddOpened(file, OpenAccess::Read, std::move(descriptor));
  }
  // The file of the snapshot, in the directory the run holds, while its entry still names it.
  // What it found there is a regular file already, so nothing else can be opened by this.
  if (snapshot != nullptr && S_ISREG(snapshot->mode)) {
    if (const std::optional<HostDirectory> directory = index_.Held().WithIdentity(snapshot->directory)) {
      struct stat seen{};
      seen.st_mode = snapshot->mode;
      seen.st_dev = snapshot->identity.device;
      seen.st_ino = snapshot->identity.inode;
      if (auto file = OpenRegularFile(index_.Actions(), deviceErrors_, directory->fd, directory->Reach(snapshot->hostName), seen, O_RDONLY,
                                      LastLink::Refuse)) {
        return AddOpened(*file, OpenAccess::Read);
      }
    }
  }
  auto entry = ResolveExisting(index_, text);
  if (!entry && entry.error() == DosError::FileNotFound && !DescriptorAvailable()) {
    return std::unexpected(DosError::TooManyOpenFiles);
  }
  if (!entry) return std::unexpected(entry.error());
  auto file = OpenRegularFile(index_.Actions(), deviceErrors_, entry->directory.fd, entry->Reach(), entry->status, O_RDONLY, LastLink::Refuse);
  if (!file) return std::unexpected(file.error());
  return AddOpened(*file, OpenAccess::Read);
}

DosResult<FileHandle> HostFiles::AddOpened(const RegularFile& file, OpenAccess access,
                                           std::shared_ptr<const SharedDescriptor> shared) {
  OpenedFile opened{file.fd, access, std::nullopt};
  opened.sharedFd = std::move(shared);
  opened.identity = IdentityOf(file.status);
  opened.sizeWhenOpened = static_cast<std::uint64_t>(file.status.st_size);
  opened.statusWhenOpened = file.status;
  return files_.Add(std::move(opened));
}

DosResult<FileHandle> HostFiles::CreateFile(std::string_view text, std::uint8_t attribute) {
  return Create(text, attribute, WhereAFileIs::Empty);
}

DosResult<FileHandle> HostFiles::CreateNewFile(std::string_view text, std::uint8_t attribute) {
  return Create(text, attribute, WhereAFileIs::Leave);
}

DosResult<FileHandle> HostFiles::Create(std::string_view text, std::uint8_t attribute, WhereAFileIs existing) {
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  std::optional<HostEntry> checked = index_.TakeLookup(path->Key());
  if (auto refused = CreateAttributesRefusal(attribute); !refused) return std::unexpected(refused.error());
  auto entry = checked ? DosResult<HostEntry>(std::move(*checked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  // A new file is never made where a link holds the name, in any case: it is refused as a link is.
  if (!entry->Exists() && NameHeldByDanglingLink(index_, *entry)) return std::unexpected(DosError::AccessDenied);
  if (entry->Exists() && existing == WhereAFileIs::Leave) return std::unexpected(DosError::FileExists);
  auto fd = CreateHostFile(*entry, existing);
  if (!fd) return std::unexpected(fd.error());
  if (auto applied = ApplyCreatedAttributes(*fd, attribute); !applied) {
    return std::unexpected(CloseAfterRefusal(*fd, applied.error()));
  }
  return files_.Add(OpenedFile{*fd, OpenAccess::ReadWrite, std::nullopt});
}

DosResult<HostEntry> HostFiles::CopyDestinationEntry(std::string_view text, std::string& key) {
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  key = path->Key();
  std::optional<HostEntry> checked = index_.TakeLookup(key);
  auto entry = checked ? DosResult<HostEntry>(std::move(*checked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);
  // What the name holds is looked at itself, not where a link leads. The copy replaces the file by
  // a rename, which never writes through a link, whatever takes the name in the meantime.
  if (auto refused = CopyDestinationRefusal(index_, *entry); !refused) return std::unexpected(refused.error());
  return entry;
}

DosResult<FileHandle> HostFiles::CreateCopyDestination(std::string_view text, FileHandle source) {
  auto created = MakeCopyDestination(text, source);
  // A copy that cannot be made leaves its source as it is: a writer need not wait for its lease.
  if (const OpenedFile* from = files_.Find(source); !created && from != nullptr && from->identity) {
    if (SourceLease* lease = heldLeases_.On(*from->identity)) lease->Release();
  }
  return created;
}

DosResult<FileHandle> HostFiles::MakeCopyDestination(std::string_view text, FileHandle source) {
  const OpenedFile* from = files_.Find(source);
  if (from == nullptr) return std::unexpected(DosError::InvalidHandle);
  std::string key;
  auto entry = CopyDestinationEntry(text, key);
  if (!entry) return std::unexpected(entry.error());
  RemoveLeftovers(entry->directory);

  PendingCopy pending;
  pending.actions = &index_.Actions();
  pending.directoryPath = entry->directory.path;
  pending.directoryFd = entry->directory.fd;
  pending.name = entry->name;
  if (from->statusWhenOpened) {
    pending.source = *from->statusWhenOpened;
  } else if (::fstat(from->fd, &pending.source) != 0) {
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  // The source's attribute names, listed once: its access ACL is read where it has one, or where
  // the names cannot be listed.
  const std::optional<std::vector<char>> names = AttributeNamesOf(from->fd);
  if (!names || NamesHold(*names, kAccessAclName)) {
    auto acl = ReadAccessAcl(from->fd);
    if (!acl) return std::unexpected(HostError(acl.error(), HostCall::Read));
    pending.sourceAcl = std::move(*acl);
  }
  // A source with an ACL gives it to its copy whatever the directory would have given.
  if (pending.sourceAcl.empty()) pending.directoryGivesAcl = index_.GivesDefaultAcl(entry->directory);
  auto fd = CreatePendingCopy(deviceErrors_, pending, [this] { return NextUniqueName(); });
  if (!fd) {
    DiscardPendingCopy(pending);
    return std::unexpected(fd.error());
  }
  if (!pending.temporaryName.empty()) NoteCopyChange(entry->directory, pending.temporaryName, {});
  if (names) CopyUserAttributes(from->fd, *names, *fd);
  OpenedFile created{*fd, OpenAccess::ReadWrite, std::nullopt};
  created.pendingCopy = std::move(pending);
  created.lookupKey = std::move(key);
  return files_.Add(std::move(created));
}

DosStatus HostFiles::PlaceCopy(FileHandle handle) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (!file->pendingCopy || file->pendingCopy->placed) return std::unexpected(DosError::InvalidFunction);
  // The copy is complete before it is seen: the room reserved beyond it given back, its stamp on.
  if (!GiveBackReservedRoom(*file)) return std::unexpected(HostError(errno, HostCall::Write));
  PendingCopy& pending = *file->pendingCopy;
  // A source that another program opened for writing while it was copied has more to come: its
  // copy is no whole copy of it.
  if (SourceLease* lease = heldLeases_.On(IdentityOf(pending.source));
      lease != nullptr && lease->Broken()) {
    lease->Release();
    return std::unexpected(DosError::SharingViolation);
  }
  // The placement checks the stamp on the file and sets it again where it did not hold.
  pending.stamp = file->stampAtClose;
  HostDirectory directory{pending.directoryPath, {}, pending.directoryFd};
  (void)index_.Held().LookAgain(directory);
  const std::string leftover = pending.temporaryName;
  const DosStatus placed =
      PlacePendingCopy(deviceErrors_, file->fd, pending, pending.alwaysDurable || moveDurability_ == MoveDurability::Synced,
                       [this] { return NextUniqueName(); }, [this] { return PayOwedJournalSync().has_value(); });
  if (placed) file->writtenSinceStamp = false;
  // A leftover name taken on the way to the name, and kept when the rename failed, is noted too.
  if (pending.placed) {
    NoteCopyChange(directory, pending.name, leftover);
    // The placement knows which file now holds the name: the next check of it asks no further.
    if (!file->lookupKey.empty()) {
      index_.KeepLookup(file->lookupKey, HostEntry{std::move(directory), pending.name, pending.placedStatus});
    }
  } else if (pending.temporaryName != leftover) {
    NoteCopyChange(directory, pending.temporaryName, {});
  }
  return placed;
}

void HostFiles::NoteCopyChange(const HostDirectory& directory, std::string_view added, std::string_view removed) {
  if (!removed.empty()) index_.NoteRemoved(directory, removed);
  if (!added.empty()) index_.NoteAdded(directory, added);
}

void HostFiles::RemoveLeftovers(const HostDirectory& directory) {
  if (!sweptDirectories_.emplace(directory.status.st_dev, directory.status.st_ino).second) return;
  auto names = index_.NamesOf(directory);
  if (!names) return;
  const std::vector<std::string> leftovers = (*names)->StartingWith(kLeftoverPrefix);
  if (leftovers.empty()) return;
  for (const std::string& name : leftovers) {
    HostDirectory before = directory;
    if (!IsLeftoverName(name) || !index_.Held().LookAgain(before)) continue;
    if (RemoveLeftover(index_.Actions(), before, name)) index_.NoteRemoved(before, name);
  }
}

DosResult<std::uint16_t> HostFiles::ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  const auto found = files_.FindFor(handle, OpenAccess::Read);
  if (!found) return std::unexpected(found.error());
  const OpenedFile* file = *found;
  // POSIX may move fewer bytes than asked before the end of the file, so read until it is met.
  // A failure fails the whole call even after some bytes: a short count means the end of the
  // file, and a copy would stop there and report success.
  buffer = buffer.first(std::min(buffer.size(), kLargestTransfer));
  std::size_t total = 0;
  while (total < buffer.size()) {
    const ssize_t count = ::read(file->fd, buffer.data() + total, buffer.size() - total);
    if (count > 0) {
      total += static_cast<std::size_t>(count);
    } else if (count == 0) {
      break;
    } else if (errno != EINTR) {
      return std::unexpected(HostError(errno, HostCall::Read));
    }
  }
  return static_cast<std::uint16_t>(total);
}

DosResult<std::uint16_t> HostFiles::WriteFile(FileHandle handle, std::span<const std::uint8_t> data) {
  const auto found = files_.FindFor(handle, OpenAccess::Write);
  if (!found) return std::unexpected(found.error());
  OpenedFile* file = *found;
  // Only a full disk shortens the count; any other failure fails the whole call, even after
  // some bytes, so that it is not taken for a full disk.
  data = data.first(std::min(data.size(), kLargestTransfer));
  file->writtenSinceStamp = true;
  std::size_t total = 0;
  while (total < data.size()) {
    const ssize_t count = ::write(file->fd, data.data() + total, data.size() - total);
    if (count > 0) {
      total += static_cast<std::size_t>(count);
    } else if (count == 0 || errno == ENOSPC || errno == EDQUOT) {
      // A host that stores nothing of a write is out of room as surely as one that says so;
      // asking again would never end.
      break;
    } else if (errno != EINTR) {
      return std::unexpected(HostError(errno, HostCall::Write));
    }
  }
  return static_cast<std::uint16_t>(total);
}

DosResult<std::uint32_t> HostFiles::SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(file->fd, offset, whence);
  if (position < 0) return std::unexpected(HostError(errno, HostCall::Other));
  return static_cast<std::uint32_t>(position);
}

DosStatus HostFiles::CommitDataForMove(FileHandle handle) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  const bool replacement = file->pendingCopy && file->pendingCopy->alwaysDurable;
  if (moveDurability_ == MoveDurability::Ordinary && !replacement) return {};
  if (::fdatasync(file->fd) != 0) return std::unexpected(HostError(errno, HostCall::Write));
  if (!replacement) return {};
  // A replacement takes its leftover name now, so that putting it in place takes the rename
  // alone: what lies between its target's last read and its taking the name is the least.
  PendingCopy& pending = *file->pendingCopy;
  if (!pending.temporaryName.empty()) return {};
  HostDirectory directory{pending.directoryPath, {}, pending.directoryFd};
  (void)index_.Held().LookAgain(directory);
  const DosStatus named = NamePendingCopy(deviceErrors_, file->fd, pending, [this] { return NextUniqueName(); });
  if (!pending.temporaryName.empty()) NoteCopyChange(directory, pending.temporaryName, {});
  return named;
}

DosResult<WriterWatch> HostFiles::WatchForWriters(FileHandle handle, WriterWait wait) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->CanWrite()) return std::unexpected(DosError::InvalidFunction);
  struct stat status{};
  if (::fstat(file->fd, &status) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  // A writer holds the file open only while it adds its lines, as the master file's lock.
  const WaitTime limit = wait == WriterWait::Bounded ? waitLimits_.briefHold : WaitTime::zero();
  // The lease is taken on a descriptor of the handle's open file of its own, which it keeps.
  writerWatch_.reset();
  writerWatchHandle_ = handle;
  SourceLease::Taken taken = SourceLease::Taken::Busy;
  (void)WaitUntil(clock_, limit, [&] {
    const int fd = ::fcntl(file->fd, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) {
      taken = SourceLease::Taken::NotOffered;
      return true;
    }
    taken = SourceLease::Take(fd, status, SourceLease::FdOf::ACopy, writerWatch_);
    if (taken != SourceLease::Taken::Held) ::close(fd);
    return taken != SourceLease::Taken::Busy;
  });
  switch (taken) {
    case SourceLease::Taken::Held: return WriterWatch::Watched;
    case SourceLease::Taken::NotOffered: return WriterWatch::NotOffered;
    case SourceLease::Taken::Busy: break;
  }
  return WriterWatch::WriterOpen;
}

DosResult<bool> HostFiles::WriterOpenedSinceWatched(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (writerWatchHandle_ != handle || !writerWatch_) return false;
  return writerWatch_->Broken();
}

DosStatus HostFiles::CloseFile(FileHandle handle) {
  std::optional<OpenedFile> file = files_.Remove(handle);
  if (!file) return std::unexpected(DosError::InvalidHandle);
  DosStatus status;
  (void)GiveBackReservedRoom(*file);
  if (file->stampAtClose && file->writtenSinceStamp) {
    const std::array<timespec, 2> times = StampTimes(*file, *file->stampAtClose);
    if (::futimens(file->fd, times.data()) != 0) status = std::unexpected(HostError(errno, HostCall::Other));
  }
  // The descriptor is gone after close() whatever it reports, EINTR included; a watch ends with its handle.
  if (writerWatchHandle_ == handle) {
    writerWatch_.reset();
    writerWatchHandle_.reset();
  }
  if (CloseDescriptor(*file) != 0 && errno != EINTR && status) status = std::unexpected(HostError(errno, HostCall::Write));
  if (file->pendingCopy) {
    PendingCopy& pending = *file->pendingCopy;
    HostDirectory before{pending.directoryPath, {}, pending.directoryFd};
    const bool named = !pending.placed && !pending.temporaryName.empty() && index_.Held().LookAgain(before);
    // The source of a copy that failed is not deleted: a writer need not wait for its lease.
    if (SourceLease* lease = heldLeases_.On(IdentityOf(pending.source));
        lease != nullptr && !pending.placed) {
      lease->Release();
    }
    DiscardPendingCopy(pending);
    if (named) index_.NoteRemoved(before, pending.temporaryName);
  }
  return status;
}

void HostFiles::ReserveSpaceForCopy(FileHandle destination, FileHandle source) {
  // Below 256 KiB the reservation costs about what it saves; above, a mixed upload of 4 KiB to
  // 4 MiB files is moved a little faster with it.
  constexpr std::uint64_t kSmallestReserved = 256 * 1024;
  const OpenedFile* from = files_.Find(source);
  OpenedFile* to = files_.Find(destination);
  if (from == nullptr || to == nullptr) return;
  if (from->sizeWhenOpened < kSmallestReserved) return;
  // Keeping the size, the file shows only what was written; a host that refuses (no room for all
  // of it, a file system without reservations) leaves the copy to find room as it goes.
  const auto reserve = [this, to](off_t start, off_t end) {
    if (index_.Actions().Reserve(to->fd, start, end - start) != 0) return false;
    to->reservedEnd = std::max(to->reservedEnd, end);
    return true;
  };
  // A source with holes gets room for its data alone, which is all that its copy writes.
  if (from->statusWhenOpened && HasHoles(*from->statusWhenOpened)) {
    // Looking for the extents moves the source's position, which is put back.
    const off_t position = ::lseek(from->fd, 0, SEEK_CUR);
    if (position < 0) return;
    (void)ForEachDataExtent(from->fd, 0, reserve);
    (void)::lseek(from->fd, position, SEEK_SET);
    return;
  }
  (void)reserve(0, static_cast<off_t>(from->sizeWhenOpened));
}

DosResult<std::uint32_t> HostFiles::CopyRestOfFile(FileHandle destination, FileHandle source) {
  const OpenedFile* from = files_.Find(source);
  OpenedFile* to = files_.Find(destination);
  if (from == nullptr || to == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (!from->CanRead() || !to->CanWrite() || !from->statusWhenOpened) return std::uint32_t{0};
  const std::uint64_t copied = index_.Actions().CopyRest(from->fd, to->fd, *from->statusWhenOpened);
  if (copied > 0) to->writtenSinceStamp = true;
  // The count as a DOS count, of 32 bits like the positions it moves.
  return static_cast<std::uint32_t>(copied);
}

DosResult<DosFileStamp> HostFiles::GetFileStamp(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->stampAtClose) return DosStampFromHostTime(*file->stampAtClose);
  // As on DOS, a handle keeps the time its file had when opened until a write through it.
  if (file->statusWhenOpened && !file->writtenSinceStamp) return DosStampFromHostTime(file->statusWhenOpened->st_mtim.tv_sec);
  struct stat status{};
  if (::fstat(file->fd, &status) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  return DosStampFromHostTime(status.st_mtim.tv_sec);
}

DosStatus HostFiles::SetFileStamp(FileHandle handle, DosFileStamp stamp) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  // A copy's stamp is its source's: read in the source's own hour, should it be one that repeats.
  const std::time_t time = file->pendingCopy ? HostTimeFromDosStamp(stamp, file->pendingCopy->source.st_mtim.tv_sec)
                                             : HostTimeFromDosStamp(stamp);
  const std::array<timespec, 2> times = StampTimes(*file, time);
  if (::futimens(file->fd, times.data()) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  file->stampAtClose = time;
  file->writtenSinceStamp = false;
  return {};
}

DosResult<std::uint16_t> HostFiles::GetDeviceOutputStatus(FileHandle handle) {
  if (files_.Find(handle) == nullptr) return std::unexpected(DosError::InvalidHandle);
  constexpr std::uint16_t kReady = 0xFF;  // files and the manager's device are always ready
  return kReady;
}

DosResult<HostFileIdentity> HostFiles::IdentifyOpenFile(FileHandle handle) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (!file->identity) {
    struct stat status{};
    if (index_.Actions().StatusOf(file->fd, status) != 0) return std::unexpected(HostError(errno, HostCall::Other));
    file->identity = IdentityOf(status);
  }
  return *file->identity;
}

DosResult<HostFileIdentity> HostFiles::IdentifyPath(std::string_view text) {
  const auto& path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  const std::string_view key = path->Key();
  // The entry found is kept as the last lookup, for a call on the same path right after.
  const auto identityKept = [&](HostEntry&& entry) -> DosResult<HostFileIdentity> {
    std::optional<HostFileIdentity> identity;
    if (entry.status) identity = IdentityOf(*entry.status);
    index_.KeepLookup(key, std::move(entry));
    if (!identity) return std::unexpected(DosError::FileNotFound);
    return *identity;
  };
  if (std::optional<HostEntry> checked = index_.TakeLookup(key)) return identityKept(std::move(*checked));
  if (path->Name().empty()) {
    auto entry = ResolvePath(index_, *path);
    if (!entry) return std::unexpected(entry.error());
    return identityKept(std::move(*entry));
  }
  auto directory = ResolveDirectories(index_, *path);
  if (!directory) return std::unexpected(directory.error());
  // The directory's change time says the name still names the file a lookup found in it.
  if (const auto known = index_.KnownIdentity(key, *directory)) {
    if (!*known) return std::unexpected(DosError::FileNotFound);
    return **known;
  }
  auto found = LookUpName(index_, *directory, path->Name());
  if (!found) return std::unexpected(found.error());
  return identityKept(std::move(*found));
}

}  // namespace kovalix
