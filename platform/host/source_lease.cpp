// Takes, checks and lets go of the read lease on a copy's source, and keeps the leases of the holds
// under way.
#include "platform/host/source_lease.h"

#include <fcntl.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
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

SourceLease::Taken SourceLease::Take(int fd, const struct stat& status, FdOf fdOf,
                                     std::unique_ptr<SourceLease>& taken) {
  IgnoreBreakSignal();
  if (::fcntl(fd, F_SETLEASE, F_RDLCK) != 0) {
    return errno == EAGAIN && !LeasesGrantedByServer(fd) ? Taken::Busy : Taken::NotOffered;
  }
  taken.reset(new SourceLease(fd, status, fdOf));
  return Taken::Held;
}

SharedDescriptor::~SharedDescriptor() { ::close(fd_); }

SourceLease::~SourceLease() { Release(); }

std::shared_ptr<const SharedDescriptor> SourceLease::Descriptor() const {
  if (!held_) return nullptr;
  return descriptor_;
}

bool SourceLease::Broken() const { return held_ && ::fcntl(descriptor_->Fd(), F_GETLEASE) != F_RDLCK; }

void SourceLease::Release() {
  if (!std::exchange(held_, false)) return;
  // The lease ends with the last descriptor of its open file; where another keeps it, a reader's
  // or the one this is a copy of, it is let go of on the descriptor itself.
  if (!onlyDescriptor_ || descriptor_.use_count() > 1) (void)::fcntl(descriptor_->Fd(), F_SETLEASE, F_UNLCK);
  descriptor_.reset();
}

class HeldLeases::Kept final : public SourceHold::Kept {
 public:
  Kept(std::vector<SourceLease*>& leases, std::unique_ptr<SourceLease> lease)
      : leases_(leases), lease_(std::move(lease)) {
    leases_.push_back(lease_.get());
  }
  ~Kept() override { std::erase(leases_, lease_.get()); }
  Kept(const Kept&) = delete;
  Kept& operator=(const Kept&) = delete;

 private:
  std::vector<SourceLease*>& leases_;
  std::unique_ptr<SourceLease> lease_;
};

std::unique_ptr<SourceHold::Kept> HeldLeases::Keep(std::unique_ptr<SourceLease> lease) {
  return std::make_unique<Kept>(leases_, std::move(lease));
}

SourceLease* HeldLeases::On(HostFileIdentity file) const {
  const auto found = std::ranges::find(leases_, file, &SourceLease::File);
  return found == leases_.end() ? nullptr : *found;
}

}  // namespace kovalix
