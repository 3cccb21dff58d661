#include "platform/host_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <memory>
#include <utility>

#include "platform/dos_path.h"
#include "platform/dos_time.h"
#include "platform/host_attributes.h"
#include "platform/path_resolution.h"

namespace kovalix {
namespace {

// DOS moves at most 65,535 bytes in one read or write.
constexpr std::size_t kLargestTransfer = 65535;

// Ordinary files get every permission the umask leaves, as any host program's files do.
constexpr mode_t kNewFileMode = 0666;

constexpr std::uint8_t kCreatableAttributes = kAttributeReadOnly | kAttributeHidden | kAttributeSystem | kAttributeArchive;

[[nodiscard]] int OpenHostFile(const std::string& path, int flags) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY, kNewFileMode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

// A named pipe or a socket is no file to DOS, and opening one may wait for ever for its other end.
[[nodiscard]] bool IsPipeOrSocket(const struct stat& status) {
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode);
}

[[nodiscard]] DosError CloseAfterRefusal(int fd, DosError error) {
  ::close(fd);
  return error;
}

// The existing entry a path names; FileNotFound when there is none.
[[nodiscard]] DosResult<HostEntry> ResolveExisting(DirectoryIndex& index, std::string_view text) {
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (IsExpandedMemoryDevice(*path)) return std::unexpected(DosError::FileNotFound);
  auto entry = ResolvePath(index, *path);
  if (entry && !entry->Exists()) return std::unexpected(DosError::FileNotFound);
  return entry;
}

[[nodiscard]] bool SameDirectory(const HostDirectory& a, const HostDirectory& b) {
  return a.status.st_dev == b.status.st_dev && a.status.st_ino == b.status.st_ino;
}

}  // namespace

HostFiles::HostFiles(DirectoryIndex& index, DeviceErrorNotification& deviceErrors,
                     ExpandedMemoryServices& expandedMemory)
    : index_(index),
      deviceErrors_(deviceErrors),
      expandedMemory_(expandedMemory),
      uniqueNameCounter_(static_cast<std::uint32_t>(std::time(nullptr)) ^
                         static_cast<std::uint32_t>(::getpid()) << 12) {
  KeepLocalTimeZone();
}

HostFiles::~HostFiles() = default;

std::unique_ptr<HostEntry> HostFiles::TakeChecked(std::string_view path) {
  CheckedPath checked = std::exchange(checked_, CheckedPath{});
  if (checked.entry == nullptr || checked.path != path || checked.indexUses != index_.Uses()) return nullptr;
  return std::move(checked.entry);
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
DosResult<int> HostFiles::CreateHostFile(const HostEntry& entry) {
  if (entry.IsDirectory() || (entry.Exists() && IsPipeOrSocket(*entry.status))) {
    return std::unexpected(DosError::AccessDenied);
  }
  int fd = OpenHostFile(entry.path, O_RDWR | O_CREAT | O_EXCL);
  if (fd >= 0) {
    index_.NoteAdded(entry.directory.path, entry.directory.status, entry.name);
    return fd;
  }
  if (errno != EEXIST) return std::unexpected(HostError(errno, HostCall::Create));

  // Refusals are decided on the opened file, before anything of it is lost.
  fd = OpenHostFile(entry.path, O_RDWR);
  if (fd < 0) return std::unexpected(HostError(errno, HostCall::Create));
  struct stat status{};
  if (::fstat(fd, &status) != 0) return std::unexpected(CloseAfterRefusal(fd, HostError(errno, HostCall::Create)));
  if (S_ISDIR(status.st_mode) || IsReadOnly(status)) return std::unexpected(CloseAfterRefusal(fd, DosError::AccessDenied));
  if (S_ISREG(status.st_mode) && ::ftruncate(fd, 0) != 0) {
    return std::unexpected(CloseAfterRefusal(fd, HostError(errno, HostCall::Create)));
  }
  return fd;
}

// The next candidate for a unique name: eight digits, which no other spelling can match
// ignoring case, so that a new name never shadows an existing one.
std::string HostFiles::NextUniqueName() {
  char name[9];
  std::snprintf(name, sizeof name, "%08u", ++uniqueNameCounter_ % 100'000'000u);
  return name;
}

DosStatus HostFiles::SyncDirectory(const std::string& path) {
  const int fd = OpenHostFile(path, O_RDONLY | O_DIRECTORY);
  if (fd < 0) return std::unexpected(HostError(errno, HostCall::Write));
  const int result = ::fsync(fd);
  const int error = errno;
  ::close(fd);
  // Some file systems cannot sync a directory; they have nothing pending for it either.
  if (result != 0 && error != EINVAL) return std::unexpected(HostError(error, HostCall::Write));
  return {};
}

DosResult<FileHandle> HostFiles::OpenFile(std::string_view text, OpenAccess access) {
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (IsExpandedMemoryDevice(*path)) {
    if (!expandedMemory_.Installed()) return std::unexpected(DosError::FileNotFound);
    return files_.Add(OpenedFile{-1, access, std::nullopt});
  }
  auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  if (IsPipeOrSocket(*entry->status)) return std::unexpected(DosError::AccessDenied);

  const int flags = access == OpenAccess::Read ? O_RDONLY : access == OpenAccess::Write ? O_WRONLY : O_RDWR;
  const int fd = OpenHostFile(entry->path, flags);
  if (fd < 0) return std::unexpected(HostError(errno, HostCall::Open));
  // POSIX opens a directory for reading and lets root write a file without write permission;
  // DOS refuses both.
  struct stat status{};
  if (::fstat(fd, &status) != 0) return std::unexpected(CloseAfterRefusal(fd, HostError(errno, HostCall::Open)));
  if (S_ISDIR(status.st_mode) || (access != OpenAccess::Read && IsReadOnly(status))) {
    return std::unexpected(CloseAfterRefusal(fd, DosError::AccessDenied));
  }
  OpenedFile opened{fd, access, std::nullopt};
  opened.identity = HostFileIdentity{status.st_dev, status.st_ino};
  opened.sizeWhenOpened = static_cast<std::uint64_t>(status.st_size);
  return files_.Add(std::move(opened));
}

DosResult<FileHandle> HostFiles::CreateFile(std::string_view text, std::uint8_t attribute) {
  std::unique_ptr<HostEntry> checked = TakeChecked(text);
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (IsExpandedMemoryDevice(*path)) {
    if (!expandedMemory_.Installed()) return std::unexpected(DosError::FileNotFound);
    return files_.Add(OpenedFile{-1, OpenAccess::ReadWrite, std::nullopt});
  }
  if ((attribute & ~kCreatableAttributes) != 0) return std::unexpected(DosError::AccessDenied);
  auto entry = checked ? DosResult<HostEntry>(std::move(*checked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  auto fd = CreateHostFile(*entry);
  if (!fd) return std::unexpected(fd.error());
  if (auto applied = ApplyCreatedAttributes(*fd, attribute); !applied) {
    return std::unexpected(CloseAfterRefusal(*fd, applied.error()));
  }
  return files_.Add(OpenedFile{*fd, OpenAccess::ReadWrite, std::nullopt});
}

DosResult<FileHandle> HostFiles::CreateUniqueFile(std::string_view directoryText, std::string& createdPath) {
  directoryText = directoryText.substr(0, directoryText.find('\0'));
  auto path = ParseDosPath(directoryText, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (!path->name.empty()) {
    path->directories.push_back(std::move(path->name));
    path->name.clear();
  }
  auto directory = ResolveDirectories(index_, *path);
  if (!directory) return std::unexpected(directory.error());

  constexpr int kAttempts = 1000;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    const std::string name = NextUniqueName();
    const int fd = OpenHostFile(JoinHostPath(directory->path, name), O_RDWR | O_CREAT | O_EXCL);
    if (fd < 0 && errno == EEXIST) continue;
    if (fd < 0) return std::unexpected(HostError(errno, HostCall::Create));
    index_.NoteAdded(directory->path, directory->status, name);
    auto handle = files_.Add(OpenedFile{fd, OpenAccess::ReadWrite, std::nullopt});
    if (handle) createdPath = std::string(directoryText) + (directoryText.empty() ? "" : "\\") + name;
    return handle;
  }
  return std::unexpected(DosError::AccessDenied);
}

DosResult<std::uint16_t> HostFiles::ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  if (!file->CanRead()) return std::unexpected(DosError::AccessDenied);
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
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  if (!file->CanWrite()) return std::unexpected(DosError::AccessDenied);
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
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  const int whence = origin == SeekOrigin::Start ? SEEK_SET : origin == SeekOrigin::Current ? SEEK_CUR : SEEK_END;
  const off_t position = ::lseek(file->fd, offset, whence);
  if (position < 0) return std::unexpected(HostError(errno, HostCall::Other));
  return static_cast<std::uint32_t>(position);
}

DosStatus HostFiles::TruncateFile(FileHandle handle) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  if (!file->CanWrite()) return std::unexpected(DosError::AccessDenied);
  const off_t position = ::lseek(file->fd, 0, SEEK_CUR);
  if (position < 0 || ::ftruncate(file->fd, position) != 0) return std::unexpected(HostError(errno, HostCall::Write));
  file->writtenSinceStamp = true;
  return {};
}

DosStatus HostFiles::CommitFile(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return {};
  if (::fsync(file->fd) != 0) return std::unexpected(HostError(errno, HostCall::Write));
  return {};
}

DosStatus HostFiles::CommitDataForMove(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice() || moveDurability_ == MoveDurability::Ordinary) return {};
  if (::fdatasync(file->fd) != 0) return std::unexpected(HostError(errno, HostCall::Write));
  return {};
}

DosStatus HostFiles::CloseFile(FileHandle handle) {
  std::optional<OpenedFile> file = files_.Remove(handle);
  if (!file) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return {};
  DosStatus status;
  // Cutting the file at its own size gives back the reserved room beyond it, and sets its time.
  if (file->spaceReserved) {
    struct stat written{};
    if (::fstat(file->fd, &written) == 0) (void)::ftruncate(file->fd, written.st_size);
    file->writtenSinceStamp = true;
  }
  if (file->stampAtClose && file->writtenSinceStamp) {
    const timespec times[2] = {{0, UTIME_OMIT}, {*file->stampAtClose, 0}};
    if (::futimens(file->fd, times) != 0) status = std::unexpected(HostError(errno, HostCall::Other));
  }
  // The descriptor is gone after close() whatever it reports, EINTR included.
  if (::close(file->fd) != 0 && errno != EINTR && status) status = std::unexpected(HostError(errno, HostCall::Write));
  return status;
}

DosStatus HostFiles::DeleteFile(std::string_view text) {
  std::unique_ptr<HostEntry> checked = TakeChecked(text);
  if (checked && !checked->Exists()) return std::unexpected(DosError::FileNotFound);
  auto entry = checked ? DosResult<HostEntry>(std::move(*checked)) : ResolveExisting(index_, text);
  if (!entry) return std::unexpected(entry.error());
  // DOS deletes only ordinary files; the others are not found.
  const std::uint8_t attributes = index_.AttributesOf(entry->path, *entry->status);
  if ((attributes & (kAttributeDirectory | kAttributeHidden | kAttributeSystem)) != 0) {
    return std::unexpected(DosError::FileNotFound);
  }
  if ((attributes & kAttributeReadOnly) != 0) return std::unexpected(DosError::AccessDenied);
  if (::unlink(entry->path.c_str()) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  index_.NoteRemoved(entry->directory.path, entry->directory.status, entry->name);
  return {};
}

DosStatus HostFiles::ReplaceFile(std::string_view replacementText, std::string_view targetText) {
  auto replacement = ResolveExisting(index_, replacementText);
  if (!replacement) return std::unexpected(replacement.error());
  auto target = ResolveExisting(index_, targetText);
  if (!target) return std::unexpected(target.error());
  if (replacement->IsDirectory() || target->IsDirectory() || IsReadOnly(*target->status)) {
    return std::unexpected(DosError::AccessDenied);
  }

  const struct stat& kept = *target->status;
  if (::chmod(replacement->path.c_str(), kept.st_mode & 07777) != 0) {
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  // Keeps the target's owner where the program may give files away (when it runs as root), so
  // that the sysop can still write the file; elsewhere the new file is the program's user's.
  if (replacement->status->st_uid != kept.st_uid || replacement->status->st_gid != kept.st_gid) {
    (void)::chown(replacement->path.c_str(), kept.st_uid, kept.st_gid);
  }
  if (::rename(replacement->path.c_str(), target->path.c_str()) != 0) {
    return std::unexpected(HostError(errno, HostCall::Other));
  }

  index_.NoteRemoved(replacement->directory.path, replacement->directory.status, replacement->name);
  if (!SameDirectory(replacement->directory, target->directory)) {
    index_.NoteAdded(target->directory.path, target->directory.status, target->name);
    if (auto synced = SyncDirectory(replacement->directory.path); !synced) return synced;
  }
  return SyncDirectory(target->directory.path);
}

void HostFiles::ReserveSpaceForCopy(FileHandle destination, FileHandle source) {
  // Below 1 MiB the reservation costs about what it saves.
  constexpr std::uint64_t kSmallestReserved = 1024 * 1024;
  const OpenedFile* from = files_.Find(source);
  OpenedFile* to = files_.Find(destination);
  if (from == nullptr || to == nullptr || from->IsDevice() || to->IsDevice()) return;
  if (from->sizeWhenOpened < kSmallestReserved) return;
  // Keeping the size, the file shows only what was written; a host that refuses (no room for all
  // of it, a file system without reservations) leaves the copy to find room as it goes.
  if (::fallocate(to->fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(from->sizeWhenOpened)) == 0) to->spaceReserved = true;
}

DosResult<DosFileStamp> HostFiles::GetFileStamp(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  if (file->stampAtClose) return DosStampFromHostTime(*file->stampAtClose);
  struct stat status{};
  if (::fstat(file->fd, &status) != 0) return std::unexpected(HostError(errno, HostCall::Other));
  return DosStampFromHostTime(status.st_mtim.tv_sec);
}

DosStatus HostFiles::SetFileStamp(FileHandle handle, DosFileStamp stamp) {
  OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  const std::time_t time = HostTimeFromDosStamp(stamp);
  const timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
  if (::futimens(file->fd, times) != 0) return std::unexpected(HostError(errno, HostCall::Other));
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
  if (file->IsDevice()) return std::unexpected(DosError::InvalidFunction);
  if (!file->identity) {
    struct stat status{};
    if (::fstat(file->fd, &status) != 0) return std::unexpected(HostError(errno, HostCall::Other));
    file->identity = HostFileIdentity{status.st_dev, status.st_ino};
  }
  return *file->identity;
}

DosResult<HostFileIdentity> HostFiles::IdentifyPath(std::string_view text) {
  std::unique_ptr<HostEntry> checked = TakeChecked(text);
  auto path = ParseDosPath(text, Wildcards::NotFound);
  if (!path) return std::unexpected(path.error());
  if (IsExpandedMemoryDevice(*path)) return std::unexpected(DosError::FileNotFound);
  auto entry = checked ? DosResult<HostEntry>(std::move(*checked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  const std::optional<struct stat> status = entry->status;
  checked_ = CheckedPath{std::string(text), index_.Uses(), std::make_unique<HostEntry>(std::move(*entry))};
  if (!status) return std::unexpected(DosError::FileNotFound);
  return HostFileIdentity{status->st_dev, status->st_ino};
}

}  // namespace kovalix
