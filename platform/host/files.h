#pragma once

// The file services on the host: DOS paths resolved ignoring case, DOS handles over host
// descriptors, and copies, replacements and deletes made so that a failure or a kill loses nothing.

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/dos/bounded_wait.h"
#include "platform/dos/clock_services.h"
#include "platform/host/copy_destination.h"
#include "platform/dos/device_error.h"
#include "platform/host/directory_index.h"
#include "platform/dos/file_services.h"
#include "platform/dos/journal_services.h"
#include "platform/host/entry.h"
#include "platform/host/errors.h"
#include "platform/host/open_file_table.h"
#include "platform/host/regular_file_open.h"
#include "platform/host/source_lease.h"

namespace kovalix {

// Files on a POSIX host, named by DOS paths (see docs/host-file-system.md). The directory index
// is shared with the directory search, so that each sees the other's view of a directory; host
// errors that are device errors go to deviceErrors. The host has no expanded-memory manager, so
// the name of its device "EMMXXXX0" names no file. What another program holds is waited for on the
// clock, as long as the wait limits say.
class HostFiles final : public FileServices {
 public:
  HostFiles(DirectoryIndex& index, DeviceErrorNotification& deviceErrors, ClockServices& clock);
  ~HostFiles() override;

  [[nodiscard]] DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override;
  [[nodiscard]] DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) override;
  [[nodiscard]] DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) override;
  [[nodiscard]] DosStatus PlaceCopy(FileHandle destination) override;
  [[nodiscard]] DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override;
  [[nodiscard]] DosResult<FileHandle> CreateNewFile(std::string_view path, std::uint8_t attribute) override;
  [[nodiscard]] DosResult<FileHandle> CreateReplacement(std::string_view target) override;
  [[nodiscard]] DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override;
  [[nodiscard]] DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override;
  [[nodiscard]] DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override;
  [[nodiscard]] DosResult<std::uint16_t> AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) override;
  [[nodiscard]] DosStatus CommitDataForMove(FileHandle handle) override;
  [[nodiscard]] DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) override;
  [[nodiscard]] DosResult<bool> WriterOpenedSinceWatched(FileHandle handle) override;
  [[nodiscard]] DosStatus CloseFile(FileHandle handle) override;
  [[nodiscard]] DosResult<FileSnapshot> TakeFileSnapshot(std::string_view path) override;
  [[nodiscard]] SourceHold HoldSource(std::string_view path, const FileSnapshot& snapshot) override;
  [[nodiscard]] DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path,
                                                               const FileSnapshot& snapshot) override;
  void ReserveSpaceForCopy(FileHandle destination, FileHandle source) override;
  [[nodiscard]] DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) override;
  [[nodiscard]] DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override;
  [[nodiscard]] DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override;
  [[nodiscard]] DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) override;
  [[nodiscard]] DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override;
  [[nodiscard]] DosResult<HostFileIdentity> IdentifyPath(std::string_view path) override;
  [[nodiscard]] DosStatus LockRunDirectories(std::string_view inputDir, std::string_view outputDir) override;

  // What the run's journal needs of the host (HostJournal, platform/host/journal.h): the file or
  // directory the DOS path names now, as the host has it (what a link at the name leads to);
  // the source held for its move, as its hold has it; the open file's size; where the handle's
  // last whole append went and what it wrote over; the absolute host path of the entry a DOS path
  // names, or of the name a new one would get.
  [[nodiscard]] DosResult<JournaledFile> DescribeFile(std::string_view path, bool withAttributes);
  [[nodiscard]] DosResult<JournaledFile> DescribeHeldSource(std::string_view path, const FileSnapshot& snapshot);
  [[nodiscard]] DosResult<std::uint64_t> OpenFileSize(FileHandle handle);
  [[nodiscard]] DosResult<AppendPlace> LastAppend(FileHandle handle);
  [[nodiscard]] DosResult<std::string> HostPathOf(std::string_view path);

  // Ordinary until set; main sets it once, from the command line, before the run.
  void SetMoveDurability(MoveDurability durability) { moveDurability_ = durability; }

  // The journal open at the descriptor has lines that announce a copy and are not on the disk yet
  // (HostJournal::AppendLinesBeforeCopy): the copy's placement syncs it once the copy's own data
  // are, before the copy takes its name.
  void OweJournalSync(int journal) { owedJournal_ = journal; }
  // Syncs the journal the placement of a copy owes it, if any. The host's error when that sync, or
  // one before it, failed.
  [[nodiscard]] std::expected<void, int> PayOwedJournalSync();
  // The defaults until set; main sets them once, from --wait, before the run.
  void SetWaitLimits(WaitLimits limits) { waitLimits_ = limits; }
  [[nodiscard]] const WaitLimits& Limits() const { return waitLimits_; }

 private:
  [[nodiscard]] DosError HostError(int error, HostCall call) { return ReportHostError(deviceErrors_, error, call); }
  // What a create does with a file that holds the name: empty and reuse it, or leave it.
  enum class WhereAFileIs : bool { Empty, Leave };
  [[nodiscard]] DosResult<int> CreateHostFile(const HostEntry& entry, WhereAFileIs existing);
  [[nodiscard]] DosResult<FileHandle> Create(std::string_view text, std::uint8_t attribute, WhereAFileIs existing);
  [[nodiscard]] DosStatus ApplyCreatedAttributes(int fd, std::uint8_t attribute);
  // A handle for the file opened; shared, where the file's descriptor is a lease's.
  [[nodiscard]] DosResult<FileHandle> AddOpened(const RegularFile& file, OpenAccess access,
                                                std::shared_ptr<const SharedDescriptor> shared = nullptr);
  [[nodiscard]] DosResult<FileHandle> MakeCopyDestination(std::string_view text, FileHandle source);
  [[nodiscard]] std::string NextUniqueName();
  // Removes, once a run, what killed runs left in the directory: leftover copies nobody holds.
  void RemoveLeftovers(const HostDirectory& directory);
  // The entry a copy's destination path names, when a copy may take its name.
  // key is set to the key of its lookup.
  [[nodiscard]] DosResult<HostEntry> CopyDestinationEntry(std::string_view text, std::string& key);
  // A copy's directory, whose status from before directory gives, changed by the program: its
  // kept names follow.
  void NoteCopyChange(const HostDirectory& directory, std::string_view added, std::string_view removed);

  DirectoryIndex& index_;
  DeviceErrorNotification& deviceErrors_;
  ClockServices& clock_;
  WaitLimits waitLimits_;
  OpenFileTable files_;
  // The leases on the sources being moved, each until its hold ends.
  HeldLeases heldLeases_;
  // On the file WatchForWriters watches, until its handle is closed.
  std::unique_ptr<SourceLease> writerWatch_;
  std::optional<FileHandle> writerWatchHandle_;
  std::uint32_t uniqueNameCounter_;
  MoveDurability moveDurability_ = MoveDurability::Ordinary;
  int owedJournal_ = -1;
  int journalSyncError_ = 0;
  std::set<std::pair<dev_t, ino_t>> sweptDirectories_;
  // The directories LockRunDirectories holds, open and locked until the program ends.
  std::vector<int> runDirectoryLocks_;
};

}  // namespace kovalix
