// The paused run: its standard output a pipe filled so that the run's next message blocks, and the
// host's word that the run waits in that write.
#include "tests/support/paused_run.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <string>

namespace kovalix::testing {
namespace {

constexpr int kPipeSize = 4096;

void WriteAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) throw std::runtime_error("cannot fill the pipe");
    done += static_cast<std::size_t>(n);
  }
}

// Whether the process waits in a write to its standard output: the host shows the system call a
// blocked process waits in, its number and then its arguments.
bool WaitsInWriteToStandardOutput(pid_t process) {
  std::ifstream call("/proc/" + std::to_string(process) + "/syscall");
  long number = -1;
  std::string fd;
  return call >> number >> fd && number == SYS_write && fd == "0x1";
}

}  // namespace

PausedRun::PausedRun(const std::vector<std::string>& arguments, const std::string& upTo) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (upTo.size() >= kPipeSize || ::fcntl(outPipe[1], F_SETPIPE_SZ, kPipeSize) != kPipeSize) {
    throw std::runtime_error("cannot make a pipe of one page");
  }
  filler_ = kPipeSize - upTo.size();
  WriteAll(outPipe[1], std::string(filler_, '.'));

  std::vector<std::string> command = KovalixCommand(arguments);
  std::vector<char*> argv = ExecArguments(command);
  child_ = ::fork();
  if (child_ < 0) throw std::runtime_error("fork failed");
  if (child_ == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    ::dup2(outPipe[1], STDOUT_FILENO);
    ::dup2(errPipe[1], STDERR_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  output_ = outPipe[0];
  errors_ = errPipe[0];

  // The pipe is full once the run has written upTo, and the run is held once it waits in its
  // next write to it; until then it is working, or it has ended.
  while (true) {
    int held = 0;
    if (::ioctl(output_, FIONREAD, &held) == 0 && held == kPipeSize && WaitsInWriteToStandardOutput(child_)) {
      paused_ = true;
      return;
    }
    siginfo_t info{};
    if (::waitid(P_PID, static_cast<id_t>(child_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0) return;
    ::sched_yield();
  }
}

PausedRun::~PausedRun() {
  if (child_ > 0) {
    ::kill(child_, SIGKILL);
    ::waitpid(child_, nullptr, 0);
  }
  if (output_ >= 0) ::close(output_);
  if (errors_ >= 0) ::close(errors_);
}

ProgramRun PausedRun::Finish() {
  ProgramRun run = CollectRun(child_, output_, errors_);
  child_ = -1;
  output_ = -1;
  errors_ = -1;
  run.standardOutput.erase(0, filler_);
  return run;
}

}  // namespace kovalix::testing
