// Makes the tests' users once per host, whichever test process gets there first.
#include "tests/support/test_users.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace kovalix::testing {
namespace {

std::optional<TestUser> Known(const std::string& name) {
  passwd entry{};
  passwd* found = nullptr;
  std::vector<char> buffer(16384);
  if (::getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
    return std::nullopt;
  }
  return TestUser{name, found->pw_uid, found->pw_gid};
}

// Runs useradd for the user; its outcome does not matter, as another process may have made the
// user meanwhile or hold the user database's lock: what counts is whether the user is there after.
void AddUser(const std::string& name) {
  std::vector<std::string> words{"/usr/sbin/useradd", "--system", "--no-create-home", "--user-group",
                                 "--shell", "/usr/sbin/nologin", name};
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t child = -1;
  if (::posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
    int status = 0;
    ::waitpid(child, &status, 0);
  }
  ::posix_spawn_file_actions_destroy(&actions);
}

}  // namespace

std::optional<TestUser> EnsureTestUser(const std::string& name) {
  if (auto user = Known(name)) return user;
  if (::geteuid() != 0) return std::nullopt;
  // A useradd that lost the race for the database's lock to another test process's is tried again.
  constexpr int kAttempts = 5;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    AddUser(name);
    if (auto user = Known(name)) return user;
  }
  return std::nullopt;
}

std::optional<TestUser> UploaderUser() { return EnsureTestUser("kovalix-uploader"); }
std::optional<TestUser> RunUser() { return EnsureTestUser("kovalix-run"); }

bool BecomeUser(const TestUser& user) {
  return ::setgroups(0, nullptr) == 0 && ::setgid(user.gid) == 0 && ::setuid(user.uid) == 0;
}

}  // namespace kovalix::testing
