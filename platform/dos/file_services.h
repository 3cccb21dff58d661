#pragma once

// The file services the program takes from DOS: opening, creating, reading, writing and deleting
// files named by DOS paths, the copy's own steps, and what a file is and when it last changed.

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos_types.h"
#include "platform/dos/source_hold.h"

namespace kovalix {

// How far the host goes to make a move survive a power cut. Ordinary: the data reach the disk when
// the host sees fit. Synced: before a source is deleted, its copy and the copy's directory entry
// and its master directory record are on the disk.
enum class MoveDurability : std::uint8_t { Ordinary, Synced };

// Whether another program's writes to a file open for reading are seen from now on (WatchForWriters).
enum class WriterWatch : std::uint8_t {
  Watched,     // no other program has it open for writing, and one that opens it so is seen
  WriterOpen,  // another program has it open for writing, still when the wait asked for ended
  NotOffered,  // the host cannot tell: the file is not the program's user's own, or lies on NFS or SMB
};

// Whether WatchForWriters waits for a writer that has the file open to close it: as long as for a
// lock held only while another program writes (five seconds, or --wait's when longer), or not at
// all.
enum class WriterWait : std::uint8_t { Bounded, None };

// Files. Paths are DOS path texts (drive letters, either separator, any case) and are read up to
// their first NUL; all counts are DOS counts. A call on a handle that is not open fails with
// InvalidHandle.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // Opens an ordinary file (a symbolic link leads on to it) for the access asked. A missing file
  // fails with FileNotFound, or TooManyOpenFiles when no handle is left; anything but an ordinary
  // file, or a read-only one opened for writing, with AccessDenied. The expanded-memory manager's
  // device opens while a manager is installed; the host has none, and there its name names nothing.
  [[nodiscard]] virtual DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) = 0;

  // Opens a file to be copied, for reading: only an ordinary file under the name itself; a symbolic
  // link there is not followed and is refused (AccessDenied), as a directory, device, pipe or socket
  // is. With a snapshot the caller took of the same path (nullptr for none), the file the snapshot
  // found is the one opened, while the entry that named it still does: only that file may be
  // deleted after the copy, even once the path names another; otherwise the file path names now.
  // A file held for its move (HoldSource) is read through the hold's own open file.
  [[nodiscard]] virtual DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) = 0;

  // Creates the new file that a copy of the open source is written to. It lies out of sight in the
  // directory of path, and the file under path stays as it is until PlaceCopy; closed unplaced, it
  // is gone. Only an ordinary file that may be written is to be replaced: anything else under path
  // (a link, a directory, a device, a pipe, a socket) is refused (AccessDenied).
  [[nodiscard]] virtual DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) = 0;

  // Puts a whole, stamped copy in place under its name, in one step that replaces what is there,
  // with the source's permission bits and the owner's write bit, and the source's owner and group
  // where the program may give them. A failure leaves the name as it was. The handle stays open
  // until closed. A replacement (CreateReplacement) is put in place the same way, with its target's
  // permissions, owner and group, and its data and its name on the disk whatever the durability of
  // moves: what was written to it after CommitDataForMove goes to the disk once it is in place, so
  // that between the two lies the rename alone.
  [[nodiscard]] virtual DosStatus PlaceCopy(FileHandle destination) = 0;

  // Creates a file, or empties and reuses one of that name.
  [[nodiscard]] virtual DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) = 0;
  // Creates a file where the name holds none, as CreateFile does; a name that holds a file, or
  // comes to hold one before the create (another program made it meanwhile), fails with FileExists
  // and the file is left as it is.
  [[nodiscard]] virtual DosResult<FileHandle> CreateNewFile(std::string_view path, std::uint8_t attribute) = 0;

  // Creates the new file that is to take the place of the ordinary file at target once PlaceCopy
  // puts it there. It lies out of sight, as a copy's destination does, in the directory of the file
  // itself: where a symbolic link stands at target, in the directory of the file it leads to, and
  // the link stays. Closed unplaced, it is gone.
  [[nodiscard]] virtual DosResult<FileHandle> CreateReplacement(std::string_view target) = 0;

  // Reads up to buffer.size() (at most 65,535) bytes; fewer only at the end of the file.
  [[nodiscard]] virtual DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) = 0;

  // Writes up to 65,535 bytes; the count stored is smaller than asked when the disk is full.
  [[nodiscard]] virtual DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) = 0;

  // Moves the handle's position by offset from the origin, and gives the new position. A device
  // has no position (InvalidFunction).
  [[nodiscard]] virtual DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset,
                                                          SeekOrigin origin) = 0;

  // Appends the bytes, in one write, at the end of the file as a DOS text file ends: over the first
  // Ctrl-Z in its last 128 bytes, else at its true end as the host finds it while writing. Where the
  // handle's own last append ended stays the end while the file keeps the size that append left.
  // Other programs' bytes are never written over: the whole file is locked for the write alone (an
  // exclusive lock; a file that another program holds locked for longer is a LockViolation). When
  // the disk takes only part of the bytes, that part is taken off again and any bytes after a
  // Ctrl-Z put back: the count is that of the bytes that stay, 0 when the file ends as it did.
  [[nodiscard]] virtual DosResult<std::uint16_t> AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) = 0;

  // With synced moves, commits the data written to the file to the disk (not its times); otherwise
  // does nothing and waits for nothing. A replacement's data (CreateReplacement) are committed
  // whatever the durability of moves, and it is made ready to take its target's place by a rename
  // alone.
  [[nodiscard]] virtual DosStatus CommitDataForMove(FileHandle handle) = 0;

  // Starts to watch the file open for reading for other programs that open it to write (a read
  // lease), letting go of a watch it had, so that a writer that was seen goes on. With a bounded
  // wait, a writer that has the file open now is waited for to close it. The watch ends when the
  // handle is closed.
  [[nodiscard]] virtual DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) = 0;

  // Whether another program has opened the watched file for writing since WatchForWriters. Such a
  // program waits in its open (the kernel's lease-break time at most) until the watch is let go of
  // (WatchForWriters again, or the close). False for a file not watched.
  [[nodiscard]] virtual DosResult<bool> WriterOpenedSinceWatched(FileHandle handle) = 0;

  // Closes the handle, which is free again whatever the result; a file given a stamp keeps it, and
  // a copy's destination or a replacement closed unplaced is gone.
  [[nodiscard]] virtual DosStatus CloseFile(FileHandle handle) = 0;

  // The file the path names as it stands now. A link as the last component is itself described.
  [[nodiscard]] virtual DosResult<FileSnapshot> TakeFileSnapshot(std::string_view path) = 0;

  // Holds the snapshot's file, taken of the same path, for its move: under a read lease where the
  // host gives one, so that a program that opens it for writing meanwhile waits and is seen (a copy
  // of it is then not placed, PlaceCopy failing with SharingViolation, and it is not deleted). Says
  // too whether the host would bar its delete for a reason DOS never had. What the host keeps is let
  // go of when the hold ends, or once the file is deleted or its copy has failed. A file the hold
  // cannot open is not held (Unasked): its copy meets what refused it.
  [[nodiscard]] virtual SourceHold HoldSource(std::string_view path, const FileSnapshot& snapshot) = 0;

  // Deletes the ordinary file of the snapshot, taken of the same path, by the entry that named it
  // then, but only while that entry still names that file unchanged; otherwise deletes nothing.
  // As DOS deletes only ordinary files, a directory, a hidden or a system file is not found
  // (FileNotFound), and a read-only file, or what is no file at all (a link, a device), is refused
  // (AccessDenied). FileNotFound too when the entry has gone.
  [[nodiscard]] virtual DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path,
                                                                       const FileSnapshot& snapshot) = 0;

  // Reserves on the disk the room a copy of the source will take in the destination, when the
  // source held 1 MiB or more as it was opened, so that the copy's writes need not find it piece by
  // piece. Nothing a caller can see changes: the destination grows only by its writes, each write
  // has the result it would have had, and a host that cannot reserve is left alone. Room the writes
  // did not take is given back when the destination is closed.
  virtual void ReserveSpaceForCopy(FileHandle destination, FileHandle source) = 0;

  // Copies the rest of the source, from its position on, to the destination at its position,
  // within the host (the kernel), as far as the host goes: both positions move on by the count
  // given, which is anything from 0 (a host that cannot copy between the two files) to the whole
  // rest of the source. A hole in the source stays one in the destination. Where the host stops
  // (a full disk, a device error) nothing is reported: reads and writes that go on from there
  // meet it as they would have. Fails only for a handle that is no open file.
  [[nodiscard]] virtual DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) = 0;

  // The time and date of the open file's last change. As on DOS, a handle keeps the time its file
  // had when opened until a write through it, and the stamp it was given since. A device has none
  // (InvalidFunction).
  [[nodiscard]] virtual DosResult<DosFileStamp> GetFileStamp(FileHandle handle) = 0;

  // Gives the open file the time and date of its last change; it keeps them when closed after
  // later writes. A device has none (InvalidFunction).
  [[nodiscard]] virtual DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) = 0;

  // Whether the handle is ready for output: 0xFF (ready) for every open handle.
  [[nodiscard]] virtual DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) = 0;

  // Which host file the open handle stands for. A device has none (InvalidFunction).
  [[nodiscard]] virtual DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) = 0;

  // Which host file the path names; FileNotFound when it names none (or the expanded-memory
  // manager's device).
  [[nodiscard]] virtual DosResult<HostFileIdentity> IdentifyPath(std::string_view path) = 0;

  // Holds INPUTDIR and OUTPUTDIR (directory paths) for the rest of the program's run, so that one
  // run at a time uses each: exclusive locks on the directories themselves, taken in one fixed
  // order. SharingViolation, holding neither, when another run holds either. A directory that
  // cannot be locked (it is not there, may not be read, or its file system has no such locks) is
  // not held, and is no failure.
  [[nodiscard]] virtual DosStatus LockRunDirectories(std::string_view inputDir, std::string_view outputDir) = 0;
};

}  // namespace kovalix
