#pragma once

// The read lease that keeps a copy's source from other programs' writes: taken before the copy,
// held until after the source's delete.

#include <cstdint>

#include "platform/dos/dos_types.h"

namespace kovalix {

// A read lease (F_SETLEASE) on one source at a time. The kernel grants it only while no program has
// the file open for writing, and breaks it when one opens the file to write or cut it: that program
// then waits until the lease is let go of (or the kernel's lease-break time has passed). So a source
// under a lease that is not broken has had no writer since the lease was taken.
class SourceLease {
 public:
  enum class Taken : std::uint8_t {
    Held,
    Busy,        // another program has the file open for writing
    NotOffered,  // no lease to be had: the copy goes on without one
  };

  SourceLease() = default;
  ~SourceLease() { Release(); }
  SourceLease(const SourceLease&) = delete;
  SourceLease& operator=(const SourceLease&) = delete;

  // Takes the lease on the file open read-only at fd, letting go of the one held before. Not
  // offered where the file is not the program's user's own (without root), or on a file system
  // that keeps no leases or keeps them for the server to grant (NFS, SMB).
  [[nodiscard]] Taken Take(int fd, HostFileIdentity file);
  // Whether the lease is on the open file of fd.
  [[nodiscard]] bool IsOn(int fd) const { return fd_ >= 0 && fd == fd_; }
  // Takes over fd, which the lease is on, when its handle is closed: the lease lives on with the
  // open file until it is let go of, and fd is closed then.
  void KeepOpen() { owned_ = true; }
  // Whether the lease on the file is held no more as it was taken: another program has opened the
  // file for writing since, or the kernel took the lease back. False for a file it is not on.
  [[nodiscard]] bool BrokenOn(HostFileIdentity file) const;
  // Lets go of the lease, if one is held: a writer that waits for it goes on.
  void Release();

 private:
  int fd_ = -1;         // a descriptor of the open file the lease is on
  bool owned_ = false;  // whether fd is the lease's to close, its handle closed
  HostFileIdentity file_{};
};

}  // namespace kovalix
