#pragma once

// The read lease that keeps a copy's source from other programs' writes while it is moved, and
// the leases held for the moves under way, each as long as the hold that keeps it.

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/dos/dos_types.h"
#include "platform/dos/source_hold.h"
#include "platform/host/entry.h"

namespace kovalix {

// A descriptor closed once the last of those that read through it lets go of it: a lease's, which
// a copy's handle reads through too.
class SharedDescriptor {
 public:
  explicit SharedDescriptor(int fd) : fd_(fd) {}
  ~SharedDescriptor();
  SharedDescriptor(const SharedDescriptor&) = delete;
  SharedDescriptor& operator=(const SharedDescriptor&) = delete;

  [[nodiscard]] int Fd() const { return fd_; }

 private:
  int fd_;
};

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

  // Whether the descriptor a lease is taken on is the only one of its open file (its own), whose
  // close then ends the lease, or a copy of another that stays open.
  enum class FdOf : bool { ItsOwn, ACopy };

  // Takes the lease on the file open read-only at fd, whose status is that, which the lease keeps and closes when it
  // goes, letting go of the lease first; where it is not taken, fd stays the caller's. Not offered where the file is not the
  // program's user's own (without CAP_LEASE), or on a file system that keeps no leases or keeps
  // them for the server to grant (NFS, SMB).
  [[nodiscard]] static Taken Take(int fd, const struct stat& status, FdOf fdOf,
                                  std::unique_ptr<SourceLease>& taken);

  ~SourceLease();
  SourceLease(const SourceLease&) = delete;
  SourceLease& operator=(const SourceLease&) = delete;

  [[nodiscard]] HostFileIdentity File() const { return IdentityOf(status_); }
  // The file's status as it was when the lease was taken, as fstat gave it for fd.
  [[nodiscard]] const struct stat& Status() const { return status_; }
  // The descriptor the lease is on, through which the file's data are read, while the lease is
  // held: the descriptor stays open as long as the lease or a reader keeps it. Empty once the
  // lease has been let go of.
  [[nodiscard]] std::shared_ptr<const SharedDescriptor> Descriptor() const;
  // Whether the lease is held no more as it was taken: another program has opened the file for
  // writing since, or the kernel took the lease back. False once it has been let go of.
  [[nodiscard]] bool Broken() const;
  // Lets go of the lease: a writer that waits for it goes on. Where no reader is left and the
  // descriptor is the only one of its open file, closing it ends the lease; otherwise the lease is
  // let go of on it.
  void Release();

 private:
  SourceLease(int fd, const struct stat& status, FdOf fdOf)
      : descriptor_(std::make_shared<SharedDescriptor>(fd)), status_(status), onlyDescriptor_(fdOf == FdOf::ItsOwn) {}

  std::shared_ptr<SharedDescriptor> descriptor_;
  struct stat status_;
  bool onlyDescriptor_;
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
