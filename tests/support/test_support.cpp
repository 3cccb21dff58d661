// Temporary directories, host files and runs of the binary with its output captured.
#include "tests/support/test_support.h"

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "tests/support/test_users.h"

namespace kovalix::testing {

// Gives tests scratch directories, whole-file reads and writes, and runs of the real binary as a
// child process. RunKovalix builds the command before it forks, lets the child arrange its own
// descriptors, environment, directory and limit, and passes the read ends to CollectRun.
// CollectRun drains and closes both pipes before it reaps the child. Setup that fails in the
// parent throws, while a child that gives up shows only as exit code 126 or 127.
TempDir::TempDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kovalix-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  std::error_code ignored;
  // Tests make files read-only; give write permission back so everything can be removed.
  for (auto it = std::filesystem::recursive_directory_iterator(path_, ignored);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ignored)) {
    // A directory gets its permissions here before the increment descends into it, so one a test
    // made unreadable can still be entered and emptied.
    std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
  }
  std::filesystem::remove_all(path_, ignored);
}

namespace {

// A test compares the date a run writes with Today(), read afterwards: across midnight the two
// differ. So every test process, and every run of the binary it starts (they inherit its
// environment), keeps a local time near noon: a zone as many hours from Greenwich as it takes.
// POSIX zones count the hours west of it: local time is UTC less the offset.
const bool kNoonZoneSet = [] {
  const std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  const std::string zone = "KVX" + std::to_string(utc.tm_hour - 12);
  ::setenv("TZ", zone.c_str(), 1);
  ::tzset();
  return true;
}();

}  // namespace

std::string Today() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Eight characters and the terminator, as in 03-07-95.
  char text[9];
  std::strftime(text, sizeof text, "%m-%d-%y", &local);
  return text;
}

std::string ReadFileBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::vector<std::string> NamesIn(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
  std::ranges::sort(names);
  return names;
}

namespace {

// The binary as another user can run it: the build tree may lie under a directory that only its
// owner may enter (a clone in a home or a mkdtemp directory), so such a run takes a copy of the
// binary in a directory of its own that everyone may enter, made once for the test process.
class ReachableBinary {
 public:
  ReachableBinary() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kovalix-bin-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    directory_ = pattern;
    std::filesystem::permissions(directory_, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                                 std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                                 std::filesystem::perms::others_exec);
    path_ = (directory_ / "kovalix").string();
    std::filesystem::copy_file(KOVALIX_BINARY, path_);
  }
  ~ReachableBinary() {
    std::error_code ignored;
    std::filesystem::remove_all(directory_, ignored);
  }
  [[nodiscard]] const std::string& Path() const { return path_; }

 private:
  std::filesystem::path directory_;
  std::string path_;
};

}  // namespace

std::vector<std::string> KovalixCommand(const std::vector<std::string>& arguments, const TestUser* user) {
  std::vector<std::string> words{KOVALIX_BINARY};
  if (user != nullptr) {
    static const ReachableBinary reachable;
    words.front() = reachable.Path();
  }
  words.insert(words.end(), arguments.begin(), arguments.end());
  return words;
}

// The pointers lead into the words' own buffers, so changing a word or growing the vector before
// execv would leave them dangling. The closing null marks the end for execv.
std::vector<char*> ExecArguments(std::vector<std::string>& words) {
  std::vector<char*> argv;
  for (auto& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return argv;
}

ProgramRun RunKovalix(const std::vector<std::string>& arguments, const RunOptions& options) {
  int outPipe[2];
  int errPipe[2];
  if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  if (options.standardOutputUnread) {
    ::close(outPipe[0]);
    outPipe[0] = -1;
  }

  std::vector<std::string> command = KovalixCommand(arguments, options.user);
  std::vector<char*> argv = ExecArguments(command);

  const pid_t child = ::fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    const int devNull = ::open("/dev/null", O_RDONLY);
    ::dup2(devNull, STDIN_FILENO);
    if (options.standardOutputsClosed) {
      ::close(STDOUT_FILENO);
      ::close(STDERR_FILENO);
    } else {
      ::dup2(outPipe[1], STDOUT_FILENO);
      ::dup2(errPipe[1], STDERR_FILENO);
    }
    for (const auto& [name, value] : options.environment) ::setenv(name.c_str(), value.c_str(), 1);
    if (!options.workingDirectory.empty() && ::chdir(options.workingDirectory.c_str()) != 0) ::_exit(126);
    if (options.user != nullptr && !BecomeUser(*options.user)) ::_exit(126);
    if (options.openFileLimit) {
      // Descriptors the test inherited would count against the limit: only the standard three pass.
      ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
      const rlimit limit{*options.openFileLimit, *options.openFileLimit};
      if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) ::_exit(126);
    }
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(outPipe[1]);
  ::close(errPipe[1]);

  if (options.standardOutputsClosed) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    return CollectRun(child, -1, -1);
  }
  return CollectRun(child, outPipe[0], errPipe[0]);
}

ProgramRun CollectRun(pid_t child, int output, int errors) {
  ProgramRun run;
  // Both pipes are watched together, because a child blocked on a full error pipe would never end
  // its output if that were read first. poll passes over a negative descriptor.
  pollfd fds[2] = {{output, POLLIN, 0}, {errors, POLLIN, 0}};
  std::string* sinks[2] = {&run.standardOutput, &run.standardError};
  int open = (output >= 0) + (errors >= 0);
  // A pipe reports its end only when every write end is closed, so the caller must have closed its
  // own copies.
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[65536];
      const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --open;
      }
    }
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // A run ended by a signal gives 128 plus its number: SIGKILL, 9, becomes 137.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

}  // namespace kovalix::testing
