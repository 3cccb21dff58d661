// The held upload: a child process that writes one part, waits on a pipe for the test's word, then
// writes the rest.
#include "tests/support/held_upload.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <utility>

namespace kovalix::testing {

HeldUpload::HeldUpload(const std::filesystem::path& path, const std::string& first, const std::string& rest,
                       const TestUser* user) {
  int ready[2];
  int finish[2];
  if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(finish, O_CLOEXEC) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(ready[0]);
    ::close(finish[1]);
    const bool asUser = user == nullptr || BecomeUser(*user);
    const int fd = asUser ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644) : -1;
    bool written = fd >= 0 && ::write(fd, first.data(), first.size()) == static_cast<ssize_t>(first.size());
    char byte = 0;
    // The test's end of the pipe closed is the word to finish.
    written = written && ::write(ready[1], &byte, 1) == 1 && ::read(finish[0], &byte, 1) == 0;
    written = written && ::write(fd, rest.data(), rest.size()) == static_cast<ssize_t>(rest.size());
    ::_exit(written ? 0 : 1);
  }
  ::close(ready[1]);
  ::close(finish[0]);
  char byte = 0;
  started_ = pid_ > 0 && ::read(ready[0], &byte, 1) == 1;
  ::close(ready[0]);
  finish_ = finish[1];
}

bool HeldUpload::Finish() {
  if (finish_ >= 0) ::close(std::exchange(finish_, -1));
  int status = 0;
  if (pid_ <= 0 || ::waitpid(std::exchange(pid_, -1), &status, 0) < 0) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace kovalix::testing
