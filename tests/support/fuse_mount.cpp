// Mounts and takes down the tests' FUSE file systems: bindfs over a directory, fusefat over a FAT
// image.
#include "tests/support/fuse_mount.h"

#include <fcntl.h>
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

// A program on the PATH (or in the system's directories, where mkfs.fat lies); empty when there
// is none.
fs::path FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream directories(std::string(path != nullptr ? path : "/usr/bin:/bin") + ":/usr/sbin:/sbin");
  for (std::string directory; std::getline(directories, directory, ':');) {
    const fs::path candidate = fs::path(directory) / name;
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

// Runs a program with its output thrown away (bindfs and fusefat return once the mount is in
// place); gives its exit status.
int RunProgram(std::vector<std::string> words) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_WRONLY);
    ::dup2(devNull, STDOUT_FILENO);
    ::dup2(devNull, STDERR_FILENO);
    std::vector<char*> argv = ExecArguments(words);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TestMount::~TestMount() {
  if (mounted_) ::umount2(mountPoint_.c_str(), MNT_DETACH);
}

bool TestMount::MayMount() {
  if (::geteuid() != 0) {
    refusal_ = "a FUSE mount needs root";
    return false;
  }
  return OwnMountNamespace(refusal_);
}

void TestMount::Mount(const std::vector<std::string>& words, const fs::path& below) {
  const std::string program = fs::path(words.front()).filename();
  if (const int status = RunProgram(words); status != 0) {
    refusal_ = program + " ended with " + std::to_string(status);
    return;
  }
  struct stat under{};
  struct stat mounted{};
  mounted_ = ::stat(below.c_str(), &under) == 0 && ::stat(mountPoint_.c_str(), &mounted) == 0 &&
             under.st_dev != mounted.st_dev;
  if (!mounted_) refusal_ = program + " mounted nothing";
}

FuseMount::FuseMount(const fs::path& directory, const fs::path& mountPoint) : TestMount(mountPoint) {
  const fs::path bindfs = FindProgram("bindfs");
  if (bindfs.empty()) {
    refusal_ = "bindfs is not installed";
    return;
  }
  if (!MayMount()) return;
  Mount({bindfs.string(), directory.string(), mountPoint.string()}, directory);
}

FatMount::FatMount(const fs::path& image, const fs::path& mountPoint) : TestMount(mountPoint) {
  const fs::path fusefat = FindProgram("fusefat");
  const fs::path mkfs = FindProgram("mkfs.fat");
  if (fusefat.empty() || mkfs.empty()) {
    refusal_ = "fusefat or mkfs.fat is not installed";
    return;
  }
  if (!MayMount()) return;
  std::error_code error;
  fs::create_directories(mountPoint, error);
  const int fd = ::open(image.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  const bool made = fd >= 0 && ::ftruncate(fd, 8 << 20) == 0;
  if (fd >= 0) ::close(fd);
  if (!made) {
    refusal_ = "cannot make the image file";
    return;
  }
  if (RunProgram({mkfs.string(), image.string()}) != 0) {
    refusal_ = "mkfs.fat failed";
    return;
  }
  Mount({fusefat.string(), "-o", "rw+", image.string(), mountPoint.string()}, mountPoint.parent_path());
}

}  // namespace kovalix::testing
