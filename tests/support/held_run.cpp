// The held run: the binary forked and traced, its output kept in memory files so that a run held
// at a stop never waits on a full pipe.
#include "tests/support/held_run.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <stdexcept>

namespace kovalix::testing {
namespace {

// Runs the binary as a traced child, calls back at its stops, and returns its output and exit
// code. The command and both memory files are made before the fork; the child redirects itself,
// then executes, and the parent reads the files only once tracing has ended. SleepsInOpen stands
// apart and looks at a thread of the calling process.
std::string ReadFromStart(int fd) {
  std::string bytes;
  char buffer[4096];
  // Reads at explicit offsets, because the child's writes moved the file offset it shares with
  // this descriptor.
  ssize_t n = 0;
  while ((n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0) bytes.append(buffer, static_cast<std::size_t>(n));
  return bytes;
}

}  // namespace

bool SleepsInOpen(pid_t thread) {
  const std::string task = "/proc/self/task/" + std::to_string(thread);
  std::ifstream stat(task + "/stat");
  std::string pid;
  std::string name;
  char state = 0;
  // The state is checked first, since a running thread has no call number to read.
  if (!(stat >> pid >> name >> state) || state != 'S') return false;
  std::ifstream call(task + "/syscall");
  long number = -1;
  return call >> number && number == SYS_openat;
}

ProgramRun RunHeldAtCalls(const std::vector<std::string>& arguments, const StopAction& act) {
  return RunKilledAtCall(arguments, [&](long call) {
    act(call);
    // Never asks for the kill, so the run goes on after each stop.
    return false;
  });
}

ProgramRun RunKilledAtCall(const std::vector<std::string>& arguments, const KillWhen& killWhen, const TestUser* user) {
  std::vector<std::string> command = KovalixCommand(arguments, user);
  std::vector<char*> argv = ExecArguments(command);
  std::vector<std::string> variables = TracedEnvironment();
  std::vector<char*> envp = ExecArguments(variables);

  const int output = ::memfd_create("kovalix-output", MFD_CLOEXEC);
  const int errors = ::memfd_create("kovalix-errors", MFD_CLOEXEC);
  if (output < 0 || errors < 0) throw std::runtime_error("memfd_create failed");
  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    // Status 125 means this preparation failed, 127 that execve did.
    if (input < 0 || ::dup2(input, STDIN_FILENO) < 0 || ::dup2(output, STDOUT_FILENO) < 0 ||
        ::dup2(errors, STDERR_FILENO) < 0 || (user != nullptr && !BecomeUser(*user)) || !BecomeTracedChild()) {
      ::_exit(125);
    }
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  const TracedEnd end = FollowTracedRunUntil(child, killWhen);
  // A run ended by a signal has no exit code and gives -1.
  ProgramRun run{ReadFromStart(output), ReadFromStart(errors), WIFEXITED(end.status) ? WEXITSTATUS(end.status) : -1};
  ::close(output);
  ::close(errors);
  return run;
}

}  // namespace kovalix::testing
