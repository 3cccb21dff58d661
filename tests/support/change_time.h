#pragma once

// Waiting for the host's file clock to pass a file's change time, so that a change a test makes
// next shows in that time.

#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <stdexcept>

namespace kovalix::testing {

// Returns once the clock that stamps changes on the host has passed the change time of the file
// or directory at path, and the moment of the call, so that a change made to it from now on gives
// it a change time of its own, later than anything the caller did before: that clock moves in
// ticks, and two changes in one tick may show the same time. It waits for that condition, not for
// a length of time, and never longer than two ticks (a few milliseconds).
inline void WaitForANewChangeTime(const std::filesystem::path& path) {
  timespec called{};
  clock_gettime(CLOCK_REALTIME, &called);
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path.string());
  const auto after = [](const timespec& a, const timespec& b) {
    return a.tv_sec > b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec > b.tv_nsec);
  };
  const timespec passed = after(status.st_ctim, called) ? status.st_ctim : called;
  timespec now{};
  do {
    clock_gettime(CLOCK_REALTIME_COARSE, &now);
  } while (!after(now, passed));
}

}  // namespace kovalix::testing
