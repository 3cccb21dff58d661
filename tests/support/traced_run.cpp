// The traced run: a seccomp program that hands only the calls that may change the host to the
// tracer, and the tracer that counts those stops and kills at the one asked for.
#include "tests/support/traced_run.h"

#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <stdexcept>
#include <string_view>

namespace kovalix::testing {
namespace {

// The calls a run makes that change nothing a kill could leave behind: reads and looks at the
// host, and the process's own memory, signals, clocks and descriptors (a descriptor, a lock or a
// lease ends with the process). Every other call holds the run, ioctl among them, as some (a
// clone of a file's blocks) write.
constexpr std::array kCallsThatChangeNothing = {
    // reads and looks at the host
    SYS_read, SYS_pread64, SYS_readv, SYS_preadv, SYS_lseek, SYS_fstat, SYS_newfstatat, SYS_statx, SYS_getdents64,
    SYS_getxattr, SYS_lgetxattr, SYS_fgetxattr, SYS_listxattr, SYS_llistxattr, SYS_flistxattr, SYS_readlinkat,
    SYS_faccessat,
#ifdef SYS_stat
    SYS_stat, SYS_lstat, SYS_access, SYS_readlink,
#endif
    // descriptors and locks
    SYS_close, SYS_flock, SYS_fcntl,
    // memory, signals, clocks and the process itself
    SYS_mmap, SYS_munmap, SYS_mprotect, SYS_brk, SYS_madvise, SYS_mremap, SYS_futex, SYS_rt_sigaction,
    SYS_rt_sigprocmask, SYS_getpid, SYS_gettid, SYS_getrandom, SYS_clock_gettime, SYS_clock_getres,
    SYS_gettimeofday, SYS_prlimit64, SYS_set_tid_address, SYS_set_robust_list, SYS_rseq, SYS_uname, SYS_sched_yield,
#ifdef SYS_arch_prctl
    SYS_arch_prctl,
#endif
};

#if defined(__x86_64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr std::uint32_t kArchitecture = AUDIT_ARCH_AARCH64;
#else
constexpr std::uint32_t kArchitecture = 0;  // unknown here: every call holds the run
#endif

// Where the flags of an openat lie in what a seccomp program sees: the low half of its third
// argument.
constexpr std::uint32_t kOpenFlagsAt = offsetof(seccomp_data, args) + 2 * sizeof(std::uint64_t) +
                                       (__BYTE_ORDER__ == __ORDER_BIG_ENDIAN__ ? sizeof(std::uint32_t) : 0);

// The seccomp program: a call of another architecture's numbering, an openat that may write,
// create or empty a file, and a call not in the list are handed to the tracer; the others go
// ahead. An open for reading alone changes nothing, and how many of them a run makes (a directory
// read again) depends on the host's clock: they are no stops, so that a seed's stops are the same
// each time.
struct CallFilter {
  static constexpr std::size_t kSize = 7 + kCallsThatChangeNothing.size() + 2;
  std::array<sock_filter, kSize> code{};

  constexpr CallFilter() {
    constexpr std::size_t kTraceAt = kSize - 2;
    constexpr std::size_t kAllowAt = kSize - 1;
    // A jump's offset counts from the instruction after it.
    const auto to = [](std::size_t target, std::size_t from) { return static_cast<std::uint8_t>(target - from - 1); };
    code[0] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch));
    code[1] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArchitecture, 1, 0);
    code[2] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE);
    code[3] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr));
    code[4] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 2);
    code[5] = BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kOpenFlagsAt);
    code[6] = BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, O_ACCMODE | O_CREAT | O_TRUNC, to(kTraceAt, 6), to(kAllowAt, 6));
    std::size_t at = 7;
    for (const long call : kCallsThatChangeNothing) {
      code[at] = BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<std::uint32_t>(call), to(kAllowAt, at), 0);
      ++at;
    }
    code[kTraceAt] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRACE);
    code[kAllowAt] = BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW);
  }
};

int Reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("traced run: waitpid failed");
  }
  return status;
}

// The number of the system call the child is held at, at a seccomp stop.
long HeldCall(pid_t child) {
  __ptrace_syscall_info info{};
  if (::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof info, &info) <= 0 || info.op != PTRACE_SYSCALL_INFO_SECCOMP) {
    throw std::runtime_error("traced run: ptrace cannot tell the call the child is held at");
  }
  return static_cast<long>(info.seccomp.nr);
}

}  // namespace

bool BecomeTracedChild() {
  static constexpr CallFilter kFilter;
  sock_fprog program{static_cast<unsigned short>(kFilter.code.size()), const_cast<sock_filter*>(kFilter.code.data())};
  return ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) == 0 && ::raise(SIGSTOP) == 0 &&
         ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &program) == 0;
}

std::vector<std::string> TracedEnvironment() {
  std::vector<std::string> variables;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    if (!std::string_view(*variable).starts_with("ASAN_OPTIONS=")) variables.emplace_back(*variable);
  }
  const char* asan = std::getenv("ASAN_OPTIONS");
  variables.push_back(std::string("ASAN_OPTIONS=") + (asan != nullptr ? std::string(asan) + ":" : "") + "detect_leaks=0");
  return variables;
}

TracedEnd FollowTracedRun(pid_t child, std::optional<std::uint64_t> killAt, const StopAction& act) {
  std::uint64_t stops = 0;
  return FollowTracedRunUntil(child, [&](long call) {
    ++stops;
    if (act) act(call);
    return stops == killAt;
  });
}

TracedEnd FollowTracedRunUntil(pid_t child, const KillWhen& killWhen) {
  int status = Reap(child);
  if (!WIFSTOPPED(status)) throw std::runtime_error("traced run: the child did not stop before its exec");
  if (::ptrace(PTRACE_SETOPTIONS, child, nullptr, PTRACE_O_TRACESECCOMP | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL) != 0) {
    throw std::runtime_error("traced run: ptrace cannot trace the child");
  }
  TracedEnd end;
  bool started = false;  // past the exec: the calls are the program's
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_CONT, child, nullptr, signal) != 0) throw std::runtime_error("traced run: ptrace lost the child");
    signal = 0;
    status = Reap(child);
    if (WIFEXITED(status) || WIFSIGNALED(status)) break;
    const int event = status >> 16;
    if (event == PTRACE_EVENT_SECCOMP) {
      if (!started) continue;
      ++end.stops;
      if (killWhen(HeldCall(child))) {
        ::kill(child, SIGKILL);
        status = Reap(child);
        break;
      }
    } else if (event == PTRACE_EVENT_EXEC) {
      started = true;
    } else if (event == 0) {
      signal = WSTOPSIG(status);
    }
  }
  end.status = status;
  return end;
}

}  // namespace kovalix::testing
