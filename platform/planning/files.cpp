// The planning files call by call: each answers from the overlay where the plan has changed
// something, and from the host, only looked at, everywhere else.
#include "platform/planning/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/host/file_refusals.h"
#include "platform/host/attributes.h"
#include "platform/host/errors.h"
#include "platform/host/regular_file_open.h"
#include "platform/host/replaced_file.h"
#include "platform/host/run_locks.h"
#include "platform/host/source_hold.h"
#include "platform/dos/text_end.h"

namespace kovalix {
namespace {

// The one answer GetDeviceOutputStatus gives, for a file handle as long as it is open.
constexpr std::uint16_t kDeviceReady = 0xFF;

// The entry as the host's own lookup gives it: for a name the plan has made, the name alone.
[[nodiscard]] HostEntry HostEntryOf(const PlannedEntry& entry) {
  // The status stays empty for such a name, which lets checks that take a HostEntry, such as
  // NameHeldByDanglingLink, be asked about a name with no host file behind it.
  if (entry.host) return *entry.host;
  return HostEntry{entry.directory, entry.name, std::nullopt};
}

}  // namespace

// Handles still open at the end own their host descriptors. One on a file the plan made or emptied
// has none, hence the test for a negative fd.
PlanningFiles::~PlanningFiles() {
  handles_.ForEach([](Opened& opened) {
    if (opened.fd >= 0) ::close(opened.fd);
  });
}

DosError PlanningFiles::HostError(int error, HostCall call) { return ReportHostError(deviceErrors_, error, call); }

// Takes over the descriptor in opened: if the handle table refuses the entry, it is closed here,
// so callers return the result as it is and close nothing themselves.
DosResult<FileHandle> PlanningFiles::Add(Opened opened) {
  const DosResult<FileHandle> handle = handles_.Add(opened);
  if (!handle && opened.fd >= 0) ::close(opened.fd);
  return handle;
}

// A new file that is not placed yet lives in its handle alone, and after PlaceCopy in the overlay
// under the same identity. The lookup is made afresh on each call, so several handles on one file
// meet each other's changes. Null means a host file the plan has left as it was.
PlannedFile* PlanningFiles::PlannedOf(Opened& opened) {
  if (opened.made) return &*opened.made;
  return overlay_.Find(opened.identity);
}

// Called before a change. With nothing planned yet it starts a plan from opened.host, so a handle
// must have a host entry, a file of its own or an identity the overlay knows. Handles from
// CreateFile have no host entry and depend on the last.
PlannedFile& PlanningFiles::PlanOf(Opened& opened) {
  if (PlannedFile* planned = PlannedOf(opened)) return *planned;
  return overlay_.Plan(*opened.host);
}

// The plan's size goes first, since a planned write or truncation leaves the host's size out of
// date. The host's size is the one found at lookup, not asked again.
std::uint64_t PlanningFiles::SizeOf(Opened& opened) {
  if (const PlannedFile* planned = PlannedOf(opened)) return planned->size;
  return static_cast<std::uint64_t>(opened.host->status->st_size);
}

DosStatus PlanningFiles::ReadHostBytes(const Opened& opened, std::uint64_t position, std::span<std::uint8_t> into) {
  std::size_t total = 0;
  // pread may give less than asked, so the loop goes on until the span is full. Asked for 100
  // bytes at position 50 of an 80-byte file, it reads 30, gets 0 on the next call and fills the
  // other 70 with zeros. No descriptor counts as an end at once, and an interrupted call is
  // repeated.
  while (total < into.size()) {
    const ssize_t count = opened.fd < 0 ? 0
                                        : ::pread(opened.fd, into.data() + total, into.size() - total,
                                                  static_cast<off_t>(position + total));
    if (count > 0) {
      total += static_cast<std::size_t>(count);
    } else if (count == 0) {
      // The host file ends before the bytes the plan keeps of it: what is missing reads as zeros.
      std::fill(into.begin() + static_cast<std::ptrdiff_t>(total), into.end(), std::uint8_t{0});
      break;
    } else if (errno != EINTR) {
      return std::unexpected(HostError(errno, HostCall::Read));
    }
  }
  return {};
}

DosStatus PlanningFiles::CheckWritableDirectory(const HostDirectory& directory) {
  // Making a name needs both write and search permission on the directory. The host is asked about
  // them, and nothing is created to find out.
  if (::faccessat(directory.fd, directory.Reach("").c_str(), W_OK | X_OK, 0) != 0)
    return std::unexpected(HostError(errno, HostCall::Create));
  return {};
}

FileSnapshot PlanningFiles::SnapshotOf(const PlannedEntry& entry, const struct stat& named) const {
  // A file the plan changed shows the plan's changes in place of a change time: a snapshot is only
  // ever compared with a later one.
  if (entry.planned != nullptr) {
    // Only the read-only attribute shows in the mode. The change count stands in both time fields,
    // so a single write, stamp or truncation is enough to make two snapshots of the file differ,
    // even when its size stays the same.
    const std::uint32_t mode = S_IFREG | ((entry.planned->attributes & kAttributeReadOnly) != 0 ? 0444 : 0644);
    return FileSnapshot{entry.planned->identity,
                        entry.planned->size,
                        entry.planned->changes,
                        0,
                        entry.planned->changes,
                        0,
                        entry.directoryIdentity,
                        entry.name,
                        mode};
  }
  return FileSnapshot{IdentityOfStatus(named),
                      static_cast<std::uint64_t>(named.st_size),
                      named.st_ctim.tv_sec,
                      named.st_ctim.tv_nsec,
                      named.st_mtim.tv_sec,
                      named.st_mtim.tv_nsec,
                      entry.directoryIdentity,
                      entry.name,
                      named.st_mode};
}

// A planned file is the host's first hostBytes bytes followed by written. With hostBytes 100, a
// read of 30 at position 90 takes 10 from the host and 20 from written, starting at offset 90 + 10
// - 100 = 0. For a file with no plan the whole size counts as host bytes, so callers must keep the
// range within SizeOf: past it, the loop would use a null planned.
DosStatus PlanningFiles::ReadPlannedBytes(Opened& opened, std::uint64_t position, std::span<std::uint8_t> into) {
  const PlannedFile* planned = PlannedOf(opened);
  const std::uint64_t hostBytes = planned != nullptr ? planned->hostBytes : SizeOf(opened);
  const std::size_t fromHost =
      position >= hostBytes ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(into.size(), hostBytes - position));
  if (auto read = ReadHostBytes(opened, position, into.first(fromHost)); !read) return std::unexpected(read.error());
  for (std::size_t i = fromHost; i < into.size(); ++i) {
    const std::uint64_t offset = position + i - hostBytes;
    // A file that keeps only its size, such as a copy's destination, reads as zeros, and so does
    // anything beyond what written holds.
    into[i] = planned->holdsBytes && offset < planned->written.size()
                  ? static_cast<std::uint8_t>(planned->written[offset])
                  : 0;
  }
  return {};
}

DosStatus PlanningFiles::WriteAt(Opened& opened, std::uint64_t position, std::span<const std::uint8_t> data) {
  PlannedFile& file = PlanOf(opened);
  if (file.holdsBytes) {
    // The host's bytes from the position on are taken into the plan's, to be written over.
    if (position < file.hostBytes) {
      // With hostBytes 1000, a write of 4 bytes at 990 first reads the host's last 10 bytes to the
      // front of written and lowers hostBytes to 990; the write then covers 4 of them and the
      // other 6 survive. A failed read returns before either field changes, so the two parts still
      // meet without gap or overlap.
      std::string taken(static_cast<std::size_t>(file.hostBytes - position), '\0');
      const std::span<std::uint8_t> into(reinterpret_cast<std::uint8_t*>(taken.data()), taken.size());
      if (auto read = ReadHostBytes(opened, position, into); !read) return std::unexpected(read.error());
      file.written.insert(0, taken);
      file.hostBytes = position;
    }
    // position is now at or after hostBytes, so the subtraction cannot wrap. A write beyond the
    // end leaves zeros in between: with hostBytes 100, nothing in written and 10 bytes put at 150,
    // the offset is 50 and written grows to 60, its first 50 zero.
    const auto offset = static_cast<std::size_t>(position - file.hostBytes);
    if (file.written.size() < offset + data.size()) file.written.resize(offset + data.size(), '\0');
    std::memcpy(file.written.data() + offset, data.data(), data.size());
  }
  // The size is kept apart from the bytes, so that a file without bytes still grows. A write
  // inside the file leaves it as it is.
  file.size = std::max<std::uint64_t>(file.size, position + data.size());
  // Once SetFileStamp has been called on this handle, later writes through it leave the chosen
  // stamp alone.
  if (!opened.stamp) file.stamp = PlannedStampNow();
  ++file.changes;
  return {};
}

DosResult<FileHandle> PlanningFiles::OpenFile(std::string_view text, OpenAccess access) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  // With no descriptor to be had, a lookup that finds nothing does not prove the file is missing,
  // so that case is reported as too many open files.
  if (!entry->Exists())
    return std::unexpected(DescriptorAvailable() ? DosError::FileNotFound : DosError::TooManyOpenFiles);
  Opened opened(Opened::Kind::File, access, entry->Identity());
  if (entry->host) {
    // The host file is opened for its bytes only; whether it may be written is asked, not tried.
    auto file = OpenRegularFile(overlay_.Index().Actions(), deviceErrors_, entry->host->directory.fd, entry->host->Reach(), entry->host->status,
                                O_RDONLY, LastLink::Follow);
    if (!file) return std::unexpected(file.error());
    opened.fd = file->fd;
    opened.host = entry->host;
    // A file already marked read-only skips this question, so that OpenRefusal below decides on it
    // rather than the host's permission error.
    if (access != OpenAccess::Read && !entry->Facts().readOnly &&
        ::faccessat(entry->host->directory.fd, entry->host->Reach().c_str(), W_OK, 0) != 0) {
      ::close(opened.fd);
      return std::unexpected(HostError(errno, HostCall::Open));
    }
  }
  // Asked after the host open, so a file the host will not open reports that error first. The
  // descriptor is not in the handle table yet and has to be closed here.
  if (auto refused = OpenRefusal(entry->Facts(), access); !refused) {
    if (opened.fd >= 0) ::close(opened.fd);
    return std::unexpected(refused.error());
  }
  return Add(std::move(opened));
}

DosResult<FileHandle> PlanningFiles::OpenCopySource(std::string_view text, const FileSnapshot* snapshot) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  // The file of the snapshot, while its entry still names it, in place of what the path names now.
  if (snapshot != nullptr && S_ISREG(snapshot->mode) && entry->directoryIdentity == snapshot->directory) {
    auto named = overlay_.Exact(entry->directory, snapshot->hostName);
    if (!named) return std::unexpected(named.error());
    if (named->Exists() && named->Identity() == snapshot->identity) entry = std::move(named);
  }
  if (!entry->Exists())
    return std::unexpected(DescriptorAvailable() ? DosError::FileNotFound : DosError::TooManyOpenFiles);
  // The kind matters to ReadFile, which for a copy source moves the position and returns a count
  // but leaves the buffer untouched.
  Opened opened(Opened::Kind::CopySource, OpenAccess::Read, entry->Identity());
  if (entry->host) {
    // Opened as the copy opens it, so that it refuses what the copy refuses; never read.
    auto file = OpenRegularFile(overlay_.Index().Actions(), deviceErrors_, entry->host->directory.fd, entry->host->Reach(), entry->host->status,
                                O_RDONLY, LastLink::Refuse);
    if (!file) return std::unexpected(file.error());
    opened.fd = file->fd;
    opened.host = entry->host;
  }
  return Add(std::move(opened));
}

DosResult<FileHandle> PlanningFiles::CreateCopyDestination(std::string_view text, FileHandle source) {
  // The source only has to be an open handle; nothing is taken from it here.
  const Opened* from = Find(source);
  if (from == nullptr) return std::unexpected(DosError::InvalidHandle);
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);
  // A file known only to the plan is judged by its planned facts, as the host has nothing to ask
  // about. Any other entry, a free name included, goes through the host's checks for a copy
  // destination.
  if (entry->planned != nullptr && !entry->host) {
    if (auto refused = OpenRefusal(entry->Facts(), OpenAccess::Write); !refused) return std::unexpected(refused.error());
  } else if (auto refused = CopyDestinationRefusal(overlay_.Index(), HostEntryOf(*entry)); !refused) {
    return std::unexpected(refused.error());
  }
  if (auto writable = CheckWritableDirectory(entry->directory); !writable) return std::unexpected(writable.error());
  // The new file stays in the handle, outside the overlay, so the name keeps its present file
  // until PlaceCopy. Without bytes of its own it records how far it grows and no contents.
  PlannedFile made = overlay_.NewFile();
  made.holdsBytes = false;
  Opened opened(Opened::Kind::NewFile, OpenAccess::ReadWrite, made.identity);
  opened.made = std::move(made);
  // The target is kept as directory identity and name, so PlaceCopy need not resolve the path
  // again.
  opened.targetDirectory = entry->directoryIdentity;
  opened.targetName = entry->name;
  return Add(std::move(opened));
}

DosStatus PlanningFiles::PlaceCopy(FileHandle handle) {
  Opened* opened = Find(handle);
  if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (!opened->made) return std::unexpected(DosError::InvalidFunction);
  // The exchange empties made as the file moves into the overlay. The handle stays usable, since
  // PlannedOf now finds the file by the identity it was opened with, and a second PlaceCopy on it
  // gets InvalidFunction. Handles from CreateReplacement are placed the same way.
  PlannedFile& placed = overlay_.Keep(*std::exchange(opened->made, std::nullopt));
  ++placed.changes;
  overlay_.Place(opened->targetDirectory, opened->targetName, placed.identity);
  return {};
}

DosResult<FileHandle> PlanningFiles::CreateFile(std::string_view text, std::uint8_t attribute) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  if (auto refused = CreateAttributesRefusal(attribute); !refused) return std::unexpected(refused.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  // Only these three bits are taken from the caller; others that pass the check above are dropped.
  const std::uint8_t given = attribute & (kAttributeReadOnly | kAttributeHidden | kAttributeSystem);
  if (entry->Exists()) {
    // An ordinary file that may be written is emptied and reused.
    if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);
    if (auto refused = OpenRefusal(entry->Facts(), OpenAccess::ReadWrite); !refused) return std::unexpected(refused.error());
    if (entry->host && ::faccessat(entry->host->directory.fd, entry->host->Reach().c_str(), W_OK, 0) != 0)
      return std::unexpected(HostError(errno, HostCall::Create));
    // The same planned file is emptied, not replaced, so its identity stays and other handles on
    // it see the size fall to 0.
    PlannedFile& file = entry->planned != nullptr ? *entry->planned : overlay_.Plan(*entry->host);
    // These three go together. Were hostBytes or written left behind, a later write that made the
    // file longer would bring old contents back where zeros belong.
    file.size = 0;
    file.hostBytes = 0;
    file.written.clear();
    file.stamp = PlannedStampNow();
    // Attributes are added to those the file has; none are cleared by creating over it.
    file.attributes |= given;
    ++file.changes;
    // This handle needs neither descriptor nor host entry: with hostBytes at 0 nothing is left to
    // read from the host, and the overlay knows the identity.
    return Add(Opened(Opened::Kind::File, OpenAccess::ReadWrite, file.identity));
  }
  // A link that leads nowhere does not count as existing, yet it occupies the name on the host, so
  // it has to be asked about separately.
  if (NameHeldByDanglingLink(overlay_.Index(), HostEntryOf(*entry))) return std::unexpected(DosError::AccessDenied);
  if (auto writable = CheckWritableDirectory(entry->directory); !writable) return std::unexpected(writable.error());
  PlannedFile made = overlay_.NewFile();
  made.attributes |= given;
  // Unlike a copy's destination, this file is kept and placed at once, so lookups find it before
  // its handle is closed.
  const PlannedFile& file = overlay_.Keep(std::move(made));
  overlay_.Place(entry->directoryIdentity, entry->name, file.identity);
  return Add(Opened(Opened::Kind::File, OpenAccess::ReadWrite, file.identity));
}

DosResult<FileHandle> PlanningFiles::CreateNewFile(std::string_view text, std::uint8_t attribute) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  // Tested ahead of CreateFile, which would empty an existing file. CreateFile resolves the path
  // again and makes the remaining checks, so for a name in use FileExists is reported before an
  // attribute it would refuse.
  if (entry->Exists()) return std::unexpected(DosError::FileExists);
  return CreateFile(text, attribute);
}

DosResult<FileHandle> PlanningFiles::CreateReplacement(std::string_view text) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);
  if (auto refused = OpenRefusal(entry->Facts(), OpenAccess::Write); !refused) return std::unexpected(refused.error());
  // Directory, name and the directory to be checked start as the entry's own and are exchanged
  // together for a host file, so that the permission asked about belongs to the directory the
  // replacement will be placed in.
  HostFileIdentity directory = entry->directoryIdentity;
  std::string name = entry->name;
  HostDirectory checked = entry->directory;
  if (entry->host) {
    auto replaced = FindReplacedFile(deviceErrors_, *entry->host);
    if (!replaced) return std::unexpected(replaced.error());
    if (auto refused = ReplacementRefusal(*replaced); !refused) return std::unexpected(refused.error());
    checked = std::move(replaced->directory);
    // Read from checked, because replaced->directory has just been moved from.
    directory = IdentityOfStatus(checked.status);
    name = std::move(replaced->name);
  }
  if (auto writable = CheckWritableDirectory(checked); !writable) return std::unexpected(writable.error());
  PlannedFile made = overlay_.NewFile();
  Opened opened(Opened::Kind::NewFile, OpenAccess::ReadWrite, made.identity);
  // As with a copy's destination, the old file keeps its name until PlaceCopy, and closing the
  // handle before that drops the replacement.
  opened.made = std::move(made);
  opened.targetDirectory = directory;
  opened.targetName = std::move(name);
  return Add(std::move(opened));
}

DosResult<std::uint16_t> PlanningFiles::ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  const auto found = handles_.FindFor(handle, OpenAccess::Read);
  if (!found) return std::unexpected(found.error());
  Opened* opened = *found;
  const std::uint64_t size = SizeOf(*opened);
  const std::uint64_t position = opened->position;
  // A seek may have left the position beyond the end, where size - position would wrap; that case
  // reads 0 bytes, as the end of the file does. Otherwise the smallest limit wins: at position 900
  // of 1000 bytes, a 512-byte buffer gets 100.
  const std::size_t count =
      position >= size
          ? 0
          : static_cast<std::size_t>(std::min<std::uint64_t>({buffer.size(), kLargestTransfer, size - position}));
  // A copy's source gives its count, and not one of its bytes.
  if (opened->kind != Opened::Kind::CopySource) {
    if (auto read = ReadPlannedBytes(*opened, position, buffer.first(count)); !read)
      return std::unexpected(read.error());
  }
  // Moved only after a successful read, so a failed one can be repeated from the same place.
  opened->position += count;
  return static_cast<std::uint16_t>(count);
}

DosResult<std::uint16_t> PlanningFiles::WriteFile(FileHandle handle, std::span<const std::uint8_t> data) {
  const auto found = handles_.FindFor(handle, OpenAccess::Write);
  if (!found) return std::unexpected(found.error());
  Opened* opened = *found;
  // More than one transfer's worth is cut, not refused; the count returned tells the caller how
  // much was taken.
  data = data.first(std::min(data.size(), kLargestTransfer));
  if (auto written = WriteAt(*opened, opened->position, data); !written) return std::unexpected(written.error());
  opened->position += data.size();
  return static_cast<std::uint16_t>(data.size());
}

DosResult<std::uint32_t> PlanningFiles::SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) {
  Opened* opened = Find(handle);
  if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
  const std::int64_t base = origin == SeekOrigin::Start     ? 0
                            : origin == SeekOrigin::Current ? static_cast<std::int64_t>(opened->position)
                                                            : static_cast<std::int64_t>(SizeOf(*opened));
  // Worked out in 64 bits so that a negative result shows. In a file of 100 bytes, -20 from the
  // end gives 80; -100 from there gives -20, which is refused with the position unmoved. A
  // position beyond the end is allowed, and a later write fills the gap with zeros.
  const std::int64_t position = base + offset;
  if (position < 0) return std::unexpected(HostError(EINVAL, HostCall::Other));
  opened->position = static_cast<std::uint64_t>(position);
  return static_cast<std::uint32_t>(position);
}

DosResult<std::uint16_t> PlanningFiles::AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) {
  const auto found = handles_.FindFor(handle, OpenAccess::Write);
  if (!found) return std::unexpected(found.error());
  Opened* opened = *found;
  data = data.first(std::min(data.size(), kLargestTransfer));
  // Returning here leaves size, stamp and change count alone, which WriteAt would not do even for
  // no data.
  if (data.empty()) return 0;
  // Where a DOS text file ends: where this handle's last append ended while the file keeps the
  // size it left, else over the first Ctrl-Z in the last 128 bytes, else at the true end.
  const std::uint64_t size = SizeOf(*opened);
  std::uint64_t point = size;
  // Take 1000 bytes with a Ctrl-Z at 950. Appending 10 bytes writes over 950 to 959 and the size
  // stays 1000, so the next append must go on at 960, not at 1000 or at some other Ctrl-Z in the
  // old tail. A size changed since then, through this handle or another, makes the remembered end
  // invalid.
  if (opened->lastAppend && opened->lastAppend->fileSize == size) {
    point = opened->lastAppend->end;
  } else {
    std::array<std::uint8_t, kCtrlZSearchSize> tail{};
    const std::uint64_t start = CtrlZSearchStart(size);
    const std::span<std::uint8_t> last = std::span(tail).first(static_cast<std::size_t>(size - start));
    if (auto read = ReadPlannedBytes(*opened, start, last); !read) return std::unexpected(read.error());
    point = TextEnd(size, last);
  }
  if (auto written = WriteAt(*opened, point, data); !written) return std::unexpected(written.error());
  // The size is taken after the write, as the next append compares against it. The handle's own
  // position is not moved by an append.
  opened->lastAppend = Opened::AppendEnd{point + data.size(), SizeOf(*opened)};
  return static_cast<std::uint16_t>(data.size());
}

DosStatus PlanningFiles::CommitDataForMove(FileHandle handle) {
  // The plan's bytes are held in memory, so there is nothing to flush and only the handle is
  // checked.
  if (Find(handle) == nullptr) return std::unexpected(DosError::InvalidHandle);
  return {};
}

DosResult<WriterWatch> PlanningFiles::WatchForWriters(FileHandle handle, WriterWait) {
  if (Find(handle) == nullptr) return std::unexpected(DosError::InvalidHandle);
  // No watch is set up and nothing is waited for. WriterOpenedSinceWatched answers to match,
  // reporting no writer for an open handle.
  return WriterWatch::Watched;
}

DosResult<bool> PlanningFiles::WriterOpenedSinceWatched(FileHandle handle) {
  if (Find(handle) == nullptr) return std::unexpected(DosError::InvalidHandle);
  return false;
}

DosStatus PlanningFiles::CloseFile(FileHandle handle) {
  // Only the handle, its descriptor and an unplaced file go. Changes already in the overlay
  // outlive it and are found by later opens.
  const std::optional<Opened> closed = handles_.Remove(handle);
  if (!closed) return std::unexpected(DosError::InvalidHandle);
  // A new file that was never placed is gone with its handle, as on the host.
  if (closed->fd >= 0) ::close(closed->fd);
  return {};
}

DosResult<FileSnapshot> PlanningFiles::TakeFileSnapshot(std::string_view text) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists() || entry->name.empty()) return std::unexpected(DosError::FileNotFound);
  // A link as the last component is itself described.
  struct stat named {};
  // A file known only to the plan leaves named at zero, which does no harm: SnapshotOf does not
  // read it for a planned file.
  if (entry->host) named = *entry->host->status;
  if (entry->host && entry->host->nameIsLink &&
      ::fstatat(entry->host->directory.fd, entry->host->Reach().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    // The name can disappear from the host between the lookup and this call, and is then reported
    // as missing, not as a host failure.
    if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
    return std::unexpected(HostError(errno, HostCall::Other));
  }
  return SnapshotOf(*entry, named);
}

SourceHold PlanningFiles::HoldSource(std::string_view text, const FileSnapshot& snapshot) {
  // A file the plan has made or changed is one the run itself writes; the host's own file is held
  // as a run holds it, for the length of the entry's plan.
  const auto path = ParseFilePath(overlay_.Index(), text);
  // There is no way to report an error from here, so a path or entry that cannot be used gives an
  // empty hold.
  if (!path) return {};
  auto entry = overlay_.Look(*path);
  if (!entry || entry->planned != nullptr || !entry->host || !entry->host->status || !S_ISREG(snapshot.mode)) return {};
  const HostEntry& host = *entry->host;
  // The path now leads to another file than the one in the snapshot, so there is nothing to hold.
  if (IdentityOfStatus(*host.status) != snapshot.identity) return {};
  // Tells the hold whether one of the plan's own handles has this file open for more than reading.
  const bool written = handles_.Any([&](const Opened& opened) {
    return opened.identity == snapshot.identity && opened.access != OpenAccess::Read;
  });
  return HoldHostSource(overlay_.Index().Actions(), host.directory, host.name, *host.status,
                        overlay_.Index().AttributesOf(host.directory, host.name, *host.status), written, heldLeases_);
}

DosResult<UnchangedDelete> PlanningFiles::DeleteUnchangedFile(std::string_view text, const FileSnapshot& snapshot) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  // Only the directories of the path are resolved; the file itself is then looked up by the
  // snapshot's host name, so the entry deleted is the one that was described, whatever the path's
  // last part would match now.
  auto directory = ResolveDirectories(overlay_.Index(), *path);
  if (!directory) return std::unexpected(directory.error());
  if (IdentityOfStatus(directory->status) != snapshot.directory) return UnchangedDelete::FileChanged;
  auto entry = overlay_.Exact(*directory, snapshot.hostName);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  struct stat named {};
  if (entry->host) {
    if (::fstatat(entry->host->directory.fd, entry->host->Reach().c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return std::unexpected(DosError::FileNotFound);
      return std::unexpected(HostError(errno, HostCall::Other));
    }
  } else {
    // With no host file there is no status to ask for. The type is filled in because DeleteRefusal
    // is given this status too.
    named.st_mode = S_IFREG;
  }
  // Compares the whole snapshot. For a planned file taken at change count 3, one more write makes
  // it 4 and the delete is called off.
  if (SnapshotOf(*entry, named) != snapshot) return UnchangedDelete::FileChanged;
  const std::uint8_t attributes = entry->planned != nullptr
                                      ? entry->planned->attributes
                                      : overlay_.Index().AttributesOf(entry->host->directory, entry->host->name, named);
  if (auto refused = DeleteRefusal(named, attributes); !refused) return std::unexpected(refused.error());
  // Only the overlay records the name as gone; the host's file stays where it is.
  overlay_.Remove(entry->directoryIdentity, entry->name);
  return UnchangedDelete::Deleted;
}

// Planned files take no room on the host's disk, so there is nothing to reserve.
void PlanningFiles::ReserveSpaceForCopy(FileHandle, FileHandle) {}

DosResult<std::uint32_t> PlanningFiles::CopyRestOfFile(FileHandle destination, FileHandle source) {
  Opened* from = Find(source);
  Opened* to = Find(destination);
  if (from == nullptr || to == nullptr) return std::unexpected(DosError::InvalidHandle);
  // A handle opened the wrong way round copies nothing and reports a count of 0 instead of an
  // error.
  if (from->access == OpenAccess::Write || to->access == OpenAccess::Read) return std::uint32_t{0};
  // The host copies the whole rest; the plan takes its count, and none of its bytes.
  const std::uint64_t size = SizeOf(*from);
  const auto count = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(from->position >= size ? 0 : size - from->position, UINT32_MAX));
  PlannedFile& file = PlanOf(*to);
  // From position 0 of a 5000-byte source into an empty destination, count and end are both 5000,
  // and both handles finish at 5000 without a byte read.
  const std::uint64_t end = to->position + count;
  if (file.holdsBytes && end > file.hostBytes)
    file.written.resize(static_cast<std::size_t>(end - file.hostBytes), '\0');
  file.size = std::max(file.size, end);
  ++file.changes;
  from->position += count;
  to->position = end;
  return count;
}

DosResult<DosFileStamp> PlanningFiles::GetFileStamp(FileHandle handle) {
  Opened* opened = Find(handle);
  if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
  // The handle's own stamp comes first, then the planned file's, and the host's modification time
  // only where the plan has changed nothing.
  if (opened->stamp) return *opened->stamp;
  if (const PlannedFile* planned = PlannedOf(*opened)) return planned->stamp;
  return DosStampFromHostTime(opened->host->status->st_mtim.tv_sec);
}

DosStatus PlanningFiles::SetFileStamp(FileHandle handle, DosFileStamp stamp) {
  Opened* opened = Find(handle);
  if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
  // Kept twice: on the handle, so that its later writes do not renew the stamp, and on the file,
  // so that other handles see it. It counts as a change, so earlier snapshots of the file no
  // longer match.
  opened->stamp = stamp;
  PlannedFile& file = PlanOf(*opened);
  file.stamp = stamp;
  ++file.changes;
  return {};
}

DosResult<std::uint16_t> PlanningFiles::GetDeviceOutputStatus(FileHandle handle) {
  if (Find(handle) == nullptr) return std::unexpected(DosError::InvalidHandle);
  return kDeviceReady;
}

DosResult<HostFileIdentity> PlanningFiles::IdentifyOpenFile(FileHandle handle) {
  const Opened* opened = Find(handle);
  if (opened == nullptr) return std::unexpected(DosError::InvalidHandle);
  return opened->identity;
}

DosStatus PlanningFiles::LockRunDirectories(std::string_view inputDir, std::string_view outputDir) {
  // No lock is kept for the plan: whether another run holds the directories is noted, and the call
  // succeeds either way.
  heldByAnotherRun_ = AnotherRunHolds(overlay_.Index(), inputDir, outputDir);
  return {};
}

DosResult<HostFileIdentity> PlanningFiles::IdentifyPath(std::string_view text) {
  const auto& path = ParseFilePath(overlay_.Index(), text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay_.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  // The same identity a handle opened on this entry carries, so it can be compared with what
  // IdentifyOpenFile returns, for planned files as well.
  return entry->Identity();
}

}  // namespace kovalix
