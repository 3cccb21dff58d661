// Mounts and takes down the tests' bindfs file systems.
#include "tests/support/fuse_mount.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "tests/support/test_support.h"

namespace kovalix::testing {
namespace {

namespace fs = std::filesystem;

// The bindfs program on the PATH; empty when there is none.
fs::path FindBindfs() {
  const char* path = std::getenv("PATH");
  std::istringstream directories(path != nullptr ? path : "/usr/bin:/bin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const fs::path candidate = fs::path(directory) / "bindfs";
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Moves the process into a mount namespace of its own, once, in which mounts stay private.
bool OwnMountNamespace(std::string& refusal) {
  static const std::string failure = [] {
    if (::unshare(CLONE_NEWNS) != 0) return std::string("unshare: ") + std::strerror(errno);
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("mount namespace: ") + std::strerror(errno);
    }
    return std::string();
  }();
  refusal = failure;
  return failure.empty();
}

// Runs bindfs, which returns once the mount is in place; gives its exit status.
int RunBindfs(const fs::path& bindfs, const fs::path& directory, const fs::path& mountPoint) {
  const pid_t child = ::fork();
  if (child == 0) {
    std::vector<std::string> words = {bindfs.string(), directory.string(), mountPoint.string()};
    std::vector<char*> argv = ExecArguments(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

FuseMount::FuseMount(const fs::path& directory, const fs::path& mountPoint) : mountPoint_(mountPoint) {
  const fs::path bindfs = FindBindfs();
  if (bindfs.empty()) {
    refusal_ = "bindfs is not installed";
    return;
  }
  if (::geteuid() != 0) {
    refusal_ = "a FUSE mount needs root";
    return;
  }
  if (!OwnMountNamespace(refusal_)) return;
  if (const int status = RunBindfs(bindfs, directory, mountPoint); status != 0) {
    refusal_ = "bindfs ended with " + std::to_string(status);
    return;
  }
  struct stat below{};
  struct stat mounted{};
  mounted_ = ::stat(directory.c_str(), &below) == 0 && ::stat(mountPoint.c_str(), &mounted) == 0 &&
             below.st_dev != mounted.st_dev;
  if (!mounted_) refusal_ = "bindfs mounted nothing";
}

FuseMount::~FuseMount() {
  if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

}  // namespace kovalix::testing
