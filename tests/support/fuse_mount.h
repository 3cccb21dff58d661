#pragma once

// A FUSE file system for tests: bindfs showing a directory of the disk at another path, as sshfs,
// rclone and SMB mounts are seen by the program (no unnamed files, times set through a daemon).

#include <filesystem>
#include <string>

namespace kovalix::testing {

// bindfs mounts directory on mountPoint, in a mount namespace of the test process's own, so that
// a test that dies leaves nothing mounted on the host; the mount is taken down with the object.
// Mounting needs bindfs and root; Mounted() is false otherwise, and Refusal() says why.
class FuseMount {
 public:
  FuseMount(const std::filesystem::path& directory, const std::filesystem::path& mountPoint);
  ~FuseMount();
  FuseMount(const FuseMount&) = delete;
  FuseMount& operator=(const FuseMount&) = delete;

  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] const std::string& Refusal() const { return refusal_; }

 private:
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
  std::string refusal_;
};

// A FAT file system in an image file of 8 MiB, made afresh by mkfs.fat and mounted on mountPoint
// through FUSE (fusefat), in the same mount namespace as FuseMount's: as a board's FAT disk is
// seen from Linux without a kernel driver for it, where each spelling of a name is an entry of
// its own, with an inode number of its own. Needs fusefat, mkfs.fat and root; Mounted() is false
// otherwise, and Refusal() says why.
class FatMount {
 public:
  FatMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint);
  ~FatMount();
  FatMount(const FatMount&) = delete;
  FatMount& operator=(const FatMount&) = delete;

  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] const std::string& Refusal() const { return refusal_; }

 private:
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
  std::string refusal_;
};

}  // namespace kovalix::testing
