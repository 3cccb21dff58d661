#pragma once

// A run of the real binary held at system calls of its own choosing, so that a test acts as
// another program would at an instant no console text marks: a lock's wait, the sync or the
// rename of the listing's rewrite; or killed there.

#include <sys/types.h>

#include <string>
#include <vector>

#include "tests/support/test_support.h"
#include "tests/support/test_users.h"
#include "tests/support/traced_run.h"

namespace kovalix::testing {

// Runs the binary traced (traced_run.h), standard input empty, and calls act at each of its stops
// with the call it is held at, before that call is made; gives what it wrote, byte for byte, and
// its exit code. Runs without the sanitizer's leak check, as a traced program cannot make it.
[[nodiscard]] ProgramRun RunHeldAtCalls(const std::vector<std::string>& arguments, const StopAction& act);

// The same run killed with SIGKILL at the first stop where killWhen says so, before that call is
// made; its exit code is then -1. With a user, the run is that user's (test_users.h).
[[nodiscard]] ProgramRun RunKilledAtCall(const std::vector<std::string>& arguments, const KillWhen& killWhen,
                                         const TestUser* user = nullptr);

// Whether the thread of this process sleeps in an open (as one does while a lease on the file is
// broken for it, the run that holds the lease held at a stop): its state is sleeping, and the
// host shows the system call it waits in by its number first. A thread on its way through an open
// is running, not asleep.
[[nodiscard]] bool SleepsInOpen(pid_t thread);

}  // namespace kovalix::testing
