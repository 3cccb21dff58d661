#pragma once

// The file services of a dry run: each call answers as the host's files would, from the host as
// it is and the changes the run has made so far, which are kept in the overlay and never reach
// the host. Nothing on the host is created, written, locked or deleted, and no copy's source is
// read: a copy is known by its size, its stamp and its identity as a new file.

#include <optional>
#include <string>

#include "platform/dos/device_error.h"
#include "platform/dos/file_services.h"
#include "platform/dos/handle_table.h"
#include "platform/host/errors.h"
#include "platform/host/source_lease.h"
#include "platform/planning/overlay.h"

namespace kovalix {

class PlanningFiles final : public FileServices {
 public:
  PlanningFiles(PlanningOverlay& overlay, DeviceErrorNotification& deviceErrors)
      : overlay_(overlay), deviceErrors_(deviceErrors) {}
  ~PlanningFiles() override;
  PlanningFiles(const PlanningFiles&) = delete;
  PlanningFiles& operator=(const PlanningFiles&) = delete;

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
  // No other program writes to the files of a plan: each is watched, and none is opened.
  [[nodiscard]] DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) override;
  [[nodiscard]] DosResult<bool> WriterOpenedSinceWatched(FileHandle handle) override;
  [[nodiscard]] DosStatus CloseFile(FileHandle handle) override;
  [[nodiscard]] DosResult<FileSnapshot> TakeFileSnapshot(std::string_view path) override;
  // A dry run takes a source's lease as a run does, and lets go of it with the entry's plan.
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
  // The plan is of the run that starts once no other run holds the directories: it holds nothing
  // and is never turned away, and notes whether another run holds them now.
  [[nodiscard]] DosStatus LockRunDirectories(std::string_view inputDir, std::string_view outputDir) override;

  // Whether another run held the run's directories when the plan's run took them.
  [[nodiscard]] bool DirectoriesHeldByAnotherRun() const { return heldByAnotherRun_; }

 private:
  // What a handle stands for.
  struct Opened {
    enum class Kind : std::uint8_t { File, CopySource, NewFile };
    Opened(Kind openedKind, OpenAccess openedAccess, HostFileIdentity file = {})
        : kind(openedKind), access(openedAccess), identity(file) {}

    Kind kind = Kind::File;
    OpenAccess access = OpenAccess::Read;
    HostFileIdentity identity;
    // A host file: its entry and a descriptor for its own bytes, read only, and never for a copy's source.
    std::optional<HostEntry> host;
    int fd = -1;
    std::uint64_t position = 0;
    std::optional<DosFileStamp> stamp;  // set through the handle
    // Where the handle's last append ended, and the file's size it left.
    struct AppendEnd {
      std::uint64_t end = 0;
      std::uint64_t fileSize = 0;
    };
    std::optional<AppendEnd> lastAppend;
    // A new file (a copy's destination, a replacement) until it is placed: it, and where it goes.
    std::optional<PlannedFile> made;
    HostFileIdentity targetDirectory;
    std::string targetName;
  };

  [[nodiscard]] DosResult<FileHandle> Add(Opened opened);
  [[nodiscard]] Opened* Find(FileHandle handle) { return handles_.Find(handle); }
  // The plan's state of the handle's file, when the plan has changed or made it.
  [[nodiscard]] PlannedFile* PlannedOf(Opened& opened);
  // The handle's file as the plan is to change it.
  [[nodiscard]] PlannedFile& PlanOf(Opened& opened);
  [[nodiscard]] std::uint64_t SizeOf(Opened& opened);
  // The bytes of the handle's file as the plan has it, from position on (within its size).
  [[nodiscard]] DosStatus ReadPlannedBytes(Opened& opened, std::uint64_t position, std::span<std::uint8_t> into);
  [[nodiscard]] DosStatus WriteAt(Opened& opened, std::uint64_t position, std::span<const std::uint8_t> data);
  [[nodiscard]] DosStatus ReadHostBytes(const Opened& opened, std::uint64_t position, std::span<std::uint8_t> into);
  [[nodiscard]] DosError HostError(int error, HostCall call);
  // A new file may be made in the directory: it may be written.
  [[nodiscard]] DosStatus CheckWritableDirectory(const HostDirectory& directory);
  [[nodiscard]] FileSnapshot SnapshotOf(const PlannedEntry& entry, const struct stat& named) const;

  PlanningOverlay& overlay_;
  DeviceErrorNotification& deviceErrors_;
  HandleTable<Opened> handles_;
  bool heldByAnotherRun_ = false;
  // The leases a dry run takes on the sources, each as long as its entry's plan.
  HeldLeases heldLeases_;
};

}  // namespace kovalix
