#pragma once

// A real disk of a few pages, for tests of a disk that fills or is write-protected.

#include <sys/mount.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>

namespace kovalix::testing {

// A tmpfs of a few pages mounted on a directory: a real disk that fills. options may add to the
// size, e.g. "4k,nr_inodes=2" for a disk with room for one file; flags are mount flags, e.g.
// MS_RDONLY for a write-protected disk. Mounting needs root; a test skips where it is refused.
class SmallDisk {
 public:
  SmallDisk(const std::filesystem::path& where, const char* size, unsigned long flags = 0) : where_(where) {
    const std::string options = std::string("size=") + size;
    mounted_ = ::mount("tmpfs", where.c_str(), "tmpfs", flags, options.c_str()) == 0;
    if (!mounted_) refusal_ = std::strerror(errno);
  }
  ~SmallDisk() {
    if (mounted_) ::umount2(where_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] const std::string& Refusal() const { return refusal_; }

 private:
  std::filesystem::path where_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace kovalix::testing
