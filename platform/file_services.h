#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_types.h"
#include "platform/service_calls.h"

namespace kovalix {

// How far the host goes to make a move survive a power cut. Ordinary: the data reach the disk when
// the host sees fit. Synced: before a source is deleted, its copy and the copy's directory entry
// and its master directory record are on the disk.
enum class MoveDurability : std::uint8_t { Ordinary, Synced };

// Files. Paths are DOS path texts (drive letters, either separator, any case) and are read up to
// their first NUL; all counts are DOS counts.
#define KOVALIX_FILE_CALLS(CALL, ACTION)                                                                        \
  CALL(DosResult<FileHandle>, OpenFile, (std::string_view path, OpenAccess access), (path, access))             \
  /* Opens a file to be copied, for reading: only an ordinary file under the name itself; a symbolic link   */ \
  /* there is not followed and is refused (AccessDenied), as a directory, device, pipe or socket is.        */ \
  CALL(DosResult<FileHandle>, OpenCopySource, (std::string_view path), (path))                                  \
  /* Creates the new file that a copy of the open source is written to. It lies out of sight in the       */ \
  /* directory of path, and the file under path stays as it is until PlaceCopy; closed unplaced, it is     */ \
  /* gone. Only an ordinary file that may be written is to be replaced: anything else under path (a link,  */ \
  /* a directory, a device, a pipe, a socket) is refused (AccessDenied).                                    */ \
  CALL(DosResult<FileHandle>, CreateCopyDestination, (std::string_view path, FileHandle source), (path, source)) \
  /* Fails as CreateCopyDestination would for path, and creates and removes nothing.                      */ \
  CALL(DosStatus, CheckCopyDestination, (std::string_view path), (path))                                        \
  /* Puts a whole, stamped copy in place under its name, in one step that replaces what is there, with the  */  \
  /* source's permission bits and the owner's write bit, and the source's owner and group where the         */  \
  /* program may give them. A failure leaves the name as it was. The handle stays open until closed. A      */  \
  /* replacement (CreateReplacement) is put in place the same way, with its target's permissions, owner and  */ \
  /* group, and its data and its name on the disk whatever the durability of moves.                         */  \
  CALL(DosStatus, PlaceCopy, (FileHandle destination), (destination))                                           \
  /* Creates a file, or empties and reuses one of that name. */                                                 \
  CALL(DosResult<FileHandle>, CreateFile, (std::string_view path, std::uint8_t attribute), (path, attribute))   \
  /* Creates the new file that is to take the place of the ordinary file at target once PlaceCopy puts it   */  \
  /* there. It lies out of sight, as a copy's destination does, in the directory of the file itself: where a */ \
  /* symbolic link stands at target, in the directory of the file it leads to, and the link stays. Closed     */\
  /* unplaced, it is gone.                                                                                    */\
  CALL(DosResult<FileHandle>, CreateReplacement, (std::string_view target), (target))                           \
  /* Reads up to buffer.size() (at most 65,535) bytes; fewer only at the end of the file. */                    \
  CALL(DosResult<std::uint16_t>, ReadFile, (FileHandle handle, std::span<std::uint8_t> buffer), (handle, buffer)) \
  /* Writes up to 65,535 bytes; the count stored is smaller than asked when the disk is full. */                \
  CALL(DosResult<std::uint16_t>, WriteFile, (FileHandle handle, std::span<const std::uint8_t> data),            \
       (handle, data))                                                                                          \
  CALL(DosResult<std::uint32_t>, SeekFile, (FileHandle handle, std::int32_t offset, SeekOrigin origin),         \
       (handle, offset, origin))                                                                                \
  /* Cuts the file off at the handle's position, as a DOS write of no bytes does. */                            \
  CALL(DosStatus, TruncateFile, (FileHandle handle), (handle))                                                  \
  /* With synced moves, commits the data written to the file to the disk (not its times); otherwise does */     \
  /* nothing and waits for nothing. */                                                                          \
  CALL(DosStatus, CommitDataForMove, (FileHandle handle), (handle))                                             \
  CALL(DosStatus, CloseFile, (FileHandle handle), (handle))                                                     \
  /* Deletes an ordinary file; a read-only one is refused (AccessDenied). */                                    \
  CALL(DosStatus, DeleteFile, (std::string_view path), (path))                                                  \
  /* The file the path names as it stands now. A link as the last component is itself described. */             \
  CALL(DosResult<FileSnapshot>, TakeFileSnapshot, (std::string_view path), (path))                              \
  /* Deletes the ordinary file of the snapshot, taken of the same path, by the entry that named it  */          \
  /* then, but only while that entry still names that file unchanged; otherwise deletes nothing.   */           \
  /* Refusals as DeleteFile's; FileNotFound when the entry has gone.                               */           \
  CALL(DosResult<UnchangedDelete>, DeleteUnchangedFile, (std::string_view path, const FileSnapshot& snapshot),  \
       (path, snapshot))                                                                                        \
  /* Reserves on the disk the room a copy of the source will take in the destination, when the source held */   \
  /* 1 MiB or more as it was opened, so that the copy's writes need not find it piece by piece. Nothing a    */ \
  /* caller can see changes: the destination grows only by its writes, each write has the result it would   */  \
  /* have had, and a host that cannot reserve is left alone. Room the writes did not take is given back     */  \
  /* when the destination is closed.                                                                        */  \
  ACTION(ReserveSpaceForCopy, (FileHandle destination, FileHandle source), (destination, source))               \
  CALL(DosResult<DosFileStamp>, GetFileStamp, (FileHandle handle), (handle))                                    \
  CALL(DosStatus, SetFileStamp, (FileHandle handle, DosFileStamp stamp), (handle, stamp))                       \
  CALL(DosResult<std::uint16_t>, GetDeviceOutputStatus, (FileHandle handle), (handle))                          \
  CALL(DosResult<HostFileIdentity>, IdentifyOpenFile, (FileHandle handle), (handle))                            \
  CALL(DosResult<HostFileIdentity>, IdentifyPath, (std::string_view path), (path))

class FileServices {
 public:
  virtual ~FileServices() = default;
  KOVALIX_FILE_CALLS(KOVALIX_DECLARE_PURE_CALL, KOVALIX_DECLARE_PURE_ACTION)
};

}  // namespace kovalix
