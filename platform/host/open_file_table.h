#pragma once

// The host's table of open files: what each DOS handle stands for, from its descriptor to the
// pending copy it will place.

#include <sys/stat.h>

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "platform/host/copy_destination.h"
#include "platform/host/source_lease.h"
#include "platform/dos/dos_types.h"
#include "platform/dos/handle_table.h"

namespace kovalix {

// What a DOS handle stands for.
struct OpenedFile {
  int fd = -1;  // host file descriptor
  OpenAccess access = OpenAccess::Read;
  // A time set through SetFileStamp, put on the file again when it is closed so that writes made
  // after setting it do not change it.
  std::optional<std::time_t> stampAtClose;
  // Whether the file was written to since the stamp was set; only then must the close set it again.
  bool writtenSinceStamp = false;
  // Which host file the descriptor stands for, once known: that never changes while it is open.
  std::optional<HostFileIdentity> identity = std::nullopt;
  std::uint64_t sizeWhenOpened = 0;
  // The file's status as it was opened, when the open took it.
  std::optional<struct stat> statusWhenOpened = std::nullopt;
  // Where the disk space reserved for the copy still to be written ends (0: none reserved). What
  // the writes did not reach by the close is given back then.
  off_t reservedEnd = 0;
  // Where the last AppendWhole through this handle ended, and the size it left the file: while the
  // file keeps that size, the next append goes there. Also where it began, and the bytes that stood
  // there before it, which it wrote over (a journal keeps them).
  struct AppendEnd {
    off_t end = 0;
    off_t fileSize = 0;
    off_t start = 0;
    std::string overwritten;
  };
  std::optional<AppendEnd> lastAppend = std::nullopt;
  // Whether the descriptor is in append mode (O_APPEND), as AppendWhole leaves it for the end.
  bool appendMode = false;
  // For a copy's destination: where it goes when it is placed, or is discarded at the close.
  std::optional<PendingCopy> pendingCopy = std::nullopt;
  // For a copy's destination: the DOS path it is placed under, as the index keys a lookup.
  std::string lookupKey{};
  // Where fd is a held source's lease's, the lease and the handle share it, and the last of them
  // to let go of it closes it.
  std::shared_ptr<const SharedDescriptor> sharedFd = nullptr;

  [[nodiscard]] bool CanRead() const { return access != OpenAccess::Write; }
  [[nodiscard]] bool CanWrite() const { return access != OpenAccess::Read; }
};

// Closes the descriptor of a file taken out of the table, or lets go of the share of it the file
// had: close's result, or 0.
int CloseDescriptor(OpenedFile& file);

// DOS handle numbers over open host files, the lowest free one first.
class OpenFileTable {
 public:
  OpenFileTable() = default;
  ~OpenFileTable();
  OpenFileTable(const OpenFileTable&) = delete;
  OpenFileTable& operator=(const OpenFileTable&) = delete;

  // A handle for the file, which the table then owns; TooManyOpenFiles when every number is taken
  // (the host descriptor is closed then).
  [[nodiscard]] DosResult<FileHandle> Add(OpenedFile&& file);
  // The open file of a handle, or nullptr for a handle that is not open.
  [[nodiscard]] OpenedFile* Find(FileHandle handle) { return files_.Find(handle); }
  // The open file of a handle open for the use (see HandleTable::FindFor).
  [[nodiscard]] DosResult<OpenedFile*> FindFor(FileHandle handle, OpenAccess use) { return files_.FindFor(handle, use); }
  // Takes the file out of the table; the caller closes it (CloseDescriptor).
  [[nodiscard]] std::optional<OpenedFile> Remove(FileHandle handle) { return files_.Remove(handle); }
  // Whether a file open for writing is that host file, as actions tells a file's identity.
  [[nodiscard]] bool WritesTo(HostFileIdentity file, HostActions& actions);

 private:
  HandleTable<OpenedFile> files_;
};

}  // namespace kovalix
