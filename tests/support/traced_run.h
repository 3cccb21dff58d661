#pragma once

// A child process traced with ptrace and held at each system call that may change the host, so
// that a kill at its nth such call leaves the host as such a kill leaves it every time.

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kovalix::testing {

// Called in a forked child before it execs the program: asks to be traced by its parent, stops
// until the parent has set the trace up (FollowTracedRun does), and from the exec on lets the
// parent hold it at every system call but those that only read the host or manage the process's
// own memory, signals and clocks. False when the host refuses any of it.
[[nodiscard]] bool BecomeTracedChild();

// The environment a traced run is started with: this process's, but that a sanitized binary's leak
// check is off, as it stops the program's threads with ptrace at its exit, which a program traced
// already cannot do.
[[nodiscard]] std::vector<std::string> TracedEnvironment();

// How a traced run ended, and at how many stops (system calls that may change the host, each
// counted as it is entered) it had been held by then.
struct TracedEnd {
  int status = 0;  // as waitpid gives it
  std::uint64_t stops = 0;
};

// What a test does while the run is held at a stop, before that call is made: it is given the
// number of the system call.
using StopAction = std::function<void(long call)>;

// Lets the traced child run from its exec to its end; with killAt it is killed with SIGKILL while
// held at that stop (counted from 1), before that call is made. act, when given, is called at each
// stop before that. Signals meant for the program reach it as they would untraced.
[[nodiscard]] TracedEnd FollowTracedRun(pid_t child, std::optional<std::uint64_t> killAt, const StopAction& act = {});

// Asked at each stop with the number of the system call held there: true kills the child there.
using KillWhen = std::function<bool(long call)>;

// Lets the traced child run from its exec to its end, or to the first stop where killWhen says
// so, where it is killed with SIGKILL before that call is made.
[[nodiscard]] TracedEnd FollowTracedRunUntil(pid_t child, const KillWhen& killWhen);

}  // namespace kovalix::testing
