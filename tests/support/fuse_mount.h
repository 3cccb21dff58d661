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

}  // namespace kovalix::testing
