#pragma once

// A FUSE file system for tests: bindfs showing a directory of the disk at another path, as sshfs,
// rclone and SMB mounts are seen by the program (no unnamed files, times set through a daemon).

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kovalix::testing {

// What the tests' mounts share: whether the mount is in place, why not, and its taking down with
// the object. Each lives in a mount namespace of the test process's own, so that a test that dies
// leaves nothing mounted on the host. Mounting needs the mount's programs and root; Mounted() is
// false otherwise, and Refusal() says why.
class TestMount {
 public:
  ~TestMount();
  TestMount(const TestMount&) = delete;
  TestMount& operator=(const TestMount&) = delete;

  [[nodiscard]] bool Mounted() const { return mounted_; }
  [[nodiscard]] const std::string& Refusal() const { return refusal_; }

 protected:
  explicit TestMount(std::filesystem::path mountPoint) : mountPoint_(std::move(mountPoint)) {}
  // Whether the process may mount here (root, in its own mount namespace); else the refusal says
  // why.
  [[nodiscard]] bool MayMount();
  // Runs the program that mounts, then notes the mount as in place once the mount point lies on
  // another device than below.
  void Mount(const std::vector<std::string>& words, const std::filesystem::path& below);

  std::string refusal_;

 private:
  std::filesystem::path mountPoint_;
  bool mounted_ = false;
};

// bindfs mounts directory on mountPoint.
class FuseMount : public TestMount {
 public:
  FuseMount(const std::filesystem::path& directory, const std::filesystem::path& mountPoint);
};

// A FAT file system in an image file of 8 MiB, made afresh by mkfs.fat and mounted on mountPoint
// through FUSE (fusefat): as a board's FAT disk is seen from Linux without a kernel driver for it,
// where each spelling of a name is an entry of its own, with an inode number of its own.
class FatMount : public TestMount {
 public:
  FatMount(const std::filesystem::path& image, const std::filesystem::path& mountPoint);
};

}  // namespace kovalix::testing
