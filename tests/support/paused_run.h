#pragma once

// Lets a test act on the files while a run of the binary is held still, at the same instant of the
// run on every machine.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kovalix::testing {

// A run of the real kovalix binary held at a chosen instant of its console text, so that a test
// can act as another program would while the run is under way. Its standard output is a pipe of
// one page that the test leaves unread, filled beforehand so that it has room for exactly the
// bytes the run writes up to that instant: the run's next message (one write, as every message
// is) then blocks until Finish reads the pipe, and the run is held once the host shows it waiting
// in that write. Nothing is timed, so the instant is the same on every machine.
class PausedRun {
 public:
  // Starts the binary and returns once it has written as many bytes as upTo holds (fewer than a
  // page) and waits to write more, or has ended before. The test compares the text itself, from
  // Finish.
  PausedRun(const std::vector<std::string>& arguments, const std::string& upTo);
  ~PausedRun();
  PausedRun(const PausedRun&) = delete;
  PausedRun& operator=(const PausedRun&) = delete;

  // False when the run ended before it had written that much.
  [[nodiscard]] bool Paused() const { return paused_; }
  // Lets the run go on to its end; gives all it wrote and how it ended.
  [[nodiscard]] ProgramRun Finish();

 private:
  pid_t child_ = -1;
  int output_ = -1;
  int errors_ = -1;
  std::size_t filler_ = 0;
  bool paused_ = false;
};

}  // namespace kovalix::testing
