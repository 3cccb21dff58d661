#pragma once

// Host entries set up for tests: the local time zone, an entry's times, read-only files and the DOS
// attributes that file servers store.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "tests/support/test_support.h"

namespace kovalix::testing {

// Sets the local time zone of this process (a TZ value such as "EST5").
inline void UseTimeZone(const char* zone) {
  ::setenv("TZ", zone, 1);
  ::tzset();
}

// Sets the local time zone to UTC in this process, so local times below are exact and free of
// daylight-saving gaps.
inline void UseUtcAsLocalTime() { UseTimeZone("UTC"); }

// Sets a host entry's times of last access and change to this host time.
inline void SetModifiedTime(const std::filesystem::path& path, std::time_t seconds) {
  const timespec times[2] = {{seconds, 0}, {seconds, 0}};
  if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) throw std::runtime_error("utimensat failed");
}

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// Sets a host entry's time of last change, given in local time as DOS keeps it.
inline void SetChangeTime(const std::filesystem::path& path, LocalTime when) {
  std::tm local{};
  local.tm_year = when.year - 1900;
  local.tm_mon = when.month - 1;
  local.tm_mday = when.day;
  local.tm_hour = when.hour;
  local.tm_min = when.minute;
  local.tm_sec = when.second;
  local.tm_isdst = -1;
  SetModifiedTime(path, std::mktime(&local));
}

inline void MakeReadOnly(const std::filesystem::path& path) {
  std::filesystem::permissions(path, std::filesystem::perms::owner_write | std::filesystem::perms::group_write |
                                         std::filesystem::perms::others_write,
                               std::filesystem::perm_options::remove);
}

// Gives the file DOS attributes the way DOS emulators and file servers store them, e.g. "0x22"
// for hidden archive (the value may go on with a NUL and more, as Samba's does). False when the
// host file system keeps no user extended attributes.
[[nodiscard]] inline bool SetDosAttributes(const std::filesystem::path& path, const std::string& hexText) {
  return ::setxattr(path.c_str(), "user.DOSATTRIB", hexText.data(), hexText.size(), 0) == 0;
}

}  // namespace kovalix::testing
