#pragma once

// The read lease that keeps a copy's source from other programs' writes while it is moved, and
// the leases held for the moves under way, each as long as the hold that keeps it.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/dos/source_hold.h"

namespace kovalix {

// A read lease (F_SETLEASE) on one open file. The kernel grants it only while no program has the
// file open for writing, and breaks it when one opens the file to write or cut it: that program
// then waits until the lease is let go of (or the kernel's lease-break time has passed). So a
// source under a lease that is not broken has had no writer since the lease was taken.
class SourceLease {
 public:
  enum class Taken : std::uint8_t {
    Held,
    Busy,        // another program has the file open for writing
    NotOffered,  // no lease to be had: the copy goes on without one
  };

  // Takes the lease on the file open read-only at fd, whose status is that, which the lease keeps and closes when it
  // goes, letting go of the lease first; where it is not taken, fd stays the caller's. Not offered where the file is not the
  // program's user's own (without CAP_LEASE), or on a file system that keeps no leases or keeps
  // them for the server to grant (NFS, SMB).
  [[nodiscard]] static Taken Take(int fd, const struct stat& status, std::unique_ptr<SourceLease>& taken);

  ~SourceLease();
  SourceLease(const SourceLease&) = delete;
  SourceLease& operator=(const SourceLease&) = delete;

  [[nodiscard]] HostFileIdentity File() const { return {status_.st_dev, status_.st_ino}; }
  // The file's status as it was when the lease was taken, as fstat gave it for fd.
  [[nodiscard]] const struct stat& Status() const { return status_; }
  // The descriptor the lease is on; the file's data are read through copies of it.
  [[nodiscard]] int Descriptor() const { return fd_; }
  // Whether the lease is held no more as it was taken: another program has opened the file for
  // writing since, or the kernel took the lease back. False once it has been let go of.
  [[nodiscard]] bool Broken() const;
  // Lets go of the lease: a writer that waits for it goes on. The descriptor stays open.
  void Release();

 private:
  SourceLease(int fd, const struct stat& status) : fd_(fd), status_(status) {}

  int fd_;
  struct stat status_;
  bool held_ = true;
};

// The leases held for the sources being moved, each registered for as long as the hold that
// keeps it lasts.
class HeldLeases {
 public:
  HeldLeases() = default;
  HeldLeases(const HeldLeases&) = delete;
  HeldLeases& operator=(const HeldLeases&) = delete;

  // What a hold keeps: the lease, held and registered until the hold ends.
  [[nodiscard]] std::unique_ptr<SourceHold::Kept> Keep(std::unique_ptr<SourceLease> lease);
  // The lease held on the file, if any.
  [[nodiscard]] SourceLease* On(HostFileIdentity file) const;

 private:
  class Kept;
  std::vector<SourceLease*> leases_;
};

}  // namespace kovalix
