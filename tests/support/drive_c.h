#pragma once

// Drive C: for tests that go through the host services with DOS paths, and the identity of a host
// file as the platform gives it.

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos/dos_services.h"
#include "tests/support/test_support.h"

namespace kovalix::testing {

// A fresh temporary directory mapped as drive C:, for tests that go through the host services.
class DriveC {
 public:
  DriveC() { ::setenv("KOVALIX_DRIVE_C", dir_.path().c_str(), 1); }

  [[nodiscard]] const std::filesystem::path& path() const { return dir_.path(); }
  [[nodiscard]] std::filesystem::path operator/(const std::string& relative) const { return dir_.path() / relative; }

  // Makes the file (and its directories) with these bytes.
  std::filesystem::path Put(const std::string& relative, const std::string& bytes = "") const {
    const std::filesystem::path file = dir_.path() / relative;
    std::filesystem::create_directories(file.parent_path());
    WriteFileBytes(file, bytes);
    return file;
  }

 private:
  TempDir dir_;
};

[[nodiscard]] inline HostFileIdentity IdentityOf(const std::filesystem::path& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return {};
  return HostFileIdentity{status.st_dev, status.st_ino};
}

}  // namespace kovalix::testing
