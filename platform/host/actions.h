#pragma once

// The seam under the host's files and search: the calls by which they change the host (make,
// name, rename, remove or lock a file, commit a directory's names, reserve room, copy in the
// kernel), and the few looks whose answer those changes decide (a name's status, an open by
// name, a file's status, the names read from a directory). The host's implementation makes the
// system calls; a dry run's makes the same changes to files of its own
// (platform/planning/actions.h), so that the host's files and search, their rules and lookups
// unchanged, plan a run without touching the host. Every other call on a descriptor (read,
// write, truncate, times, mode, owner, attributes, a file's sync) is made directly: where a dry
// run writes, the descriptor is a file of the plan's own.

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace kovalix {

// The names a dry run changed in one directory: each with the descriptor of the file it put under
// the name, or -1 where it took the name away.
using ChangedNames = std::map<std::string, int, std::less<>>;

// Each call answers as its system call does: a result, or -1 with errno.
class HostActions {
 public:
  virtual ~HostActions() = default;

  // Opens the entry path names relative to the directory open at at (openat(2)); with O_CREAT it
  // may make a file of that name, and with O_TMPFILE (path then names a directory) an unnamed one.
  [[nodiscard]] virtual int Open(int at, const char* path, int flags, mode_t mode) = 0;

  // The status of the entry path names relative to at (fstatat(2), with its flags).
  [[nodiscard]] virtual int Status(int at, const char* path, struct stat& status, int flags) = 0;

  // The status of the open file (fstat(2)).
  [[nodiscard]] virtual int StatusOf(int fd, struct stat& status) = 0;

  // Gives the open file, which has no name yet, the name path relative to at (linkat(2));
  // EEXIST when the name is taken.
  [[nodiscard]] virtual int Link(int fd, int at, const char* path) = 0;

  // Renames from to to, both relative to at, replacing what to names (renameat(2)).
  [[nodiscard]] virtual int Rename(int at, const char* from, const char* to) = 0;

  // Renames from to to, both relative to at, where to names nothing (renameat2(2),
  // RENAME_NOREPLACE); EEXIST where it does, EINVAL where the file system takes no such rename.
  [[nodiscard]] virtual int RenameWithoutReplacing(int at, const char* from, const char* to) = 0;

  // Opens the file path names relative to at (with flags, read-only) to give it another owner,
  // mode, user attributes or times through the descriptor, never to write its bytes.
  [[nodiscard]] virtual int OpenForFacts(int at, const char* path, int flags) = 0;

  // Removes the name path relative to at (unlinkat(2), of a file).
  [[nodiscard]] virtual int Unlink(int at, const char* path) = 0;

  // Takes or lets go of a lock on the open file or directory (flock(2)).
  [[nodiscard]] virtual int Lock(int fd, int operation) = 0;

  // Commits the names of the directory open at fd to the disk (fsync(2) of the directory).
  [[nodiscard]] virtual int SyncNames(int fd) = 0;

  // Reserves the room from start for length bytes on the disk without growing the file
  // (fallocate(2), FALLOC_FL_KEEP_SIZE).
  [[nodiscard]] virtual int Reserve(int fd, off_t start, off_t length) = 0;

  // Copies the rest of the source from its position on to the destination at its position, in
  // the kernel where it can, keeping holes (CopyInHost, platform/host/copy.h): the count copied.
  [[nodiscard]] virtual std::uint64_t CopyRest(int source, int destination, const struct stat& sourceStatus) = 0;

  // The names the program has given or taken away in the directory of that status beyond what a
  // read of it finds; nullptr when none (always, on the host, whose directories show them).
  [[nodiscard]] virtual const ChangedNames* NamesChangedIn(const struct stat& directory) = 0;
};

// The host's own calls, which every run uses.
[[nodiscard]] HostActions& SystemActions();

}  // namespace kovalix
