// Takes, checks and lets go of the read lease on a copy's source.
#include "platform/host/source_lease.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kovalix {
namespace {

// File systems whose leases the server grants: a refusal there says nothing of a writer.
constexpr long kNfsMagic = 0x6969;
constexpr long kSmbMagic = 0x517B;
constexpr long kCifsMagic = 0xFF534D42;
constexpr long kSmb2Magic = 0xFE534D42;

[[nodiscard]] bool LeasesGrantedByServer(int fd) {
  struct statfs system{};
  if (::fstatfs(fd, &system) != 0) return true;
  const long type = static_cast<long>(system.f_type);
  return type == kNfsMagic || type == kSmbMagic || type == kCifsMagic || type == kSmb2Magic;
}

// The kernel tells the lease's holder of a break with SIGIO, which would end the program; the
// program asks the lease itself instead.
void IgnoreBreakSignal() {
  static const bool ignored = [] {
    std::signal(SIGIO, SIG_IGN);
    return true;
  }();
  (void)ignored;
}

}  // namespace

SourceLease::Taken SourceLease::Take(int fd, HostFileIdentity file) {
  Release();
  IgnoreBreakSignal();
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    return errno == EAGAIN && !LeasesGrantedByServer(fd) ? Taken::Busy : Taken::NotOffered;
  }
  fd_ = fd;
  owned_ = false;
  file_ = file;
  return Taken::Held;
}

bool SourceLease::BrokenOn(HostFileIdentity file) const {
  return fd_ >= 0 && file == file_ && ::fcntl(fd_, F_GETLEASE) != F_RDLCK;
}

void SourceLease::Release() {
  if (fd_ < 0) return;
  // Closing the open file's last descriptor ends its lease; one its handle still holds is let go.
  if (owned_) {
    ::close(fd_);
  } else {
    (void)::fcntl(fd_, F_SETLEASE, F_UNLCK);
  }
  fd_ = -1;
  owned_ = false;
}

}  // namespace kovalix
