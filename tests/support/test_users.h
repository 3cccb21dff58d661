#pragma once

// Users of the host for tests that run the binary, or act as another program, as a board does:
// the uploads another user's, the run its own user's.

#include <sys/types.h>

#include <optional>
#include <string>

namespace kovalix::testing {

struct TestUser {
  std::string name;
  uid_t uid = 0;
  gid_t gid = 0;
};

// The host's user of that name, made (a system user with no home and no login) when there is none.
// Several test processes may ask for the same user at once: each gets the one user. None when it
// cannot be had (a test that does not run as root): the test then skips.
[[nodiscard]] std::optional<TestUser> EnsureTestUser(const std::string& name);

// The two users of the tests: an uploader (the mailer's or the FTP server's user) and the run's.
[[nodiscard]] std::optional<TestUser> UploaderUser();
[[nodiscard]] std::optional<TestUser> RunUser();

// In a child process about to act as the user: takes the user's ids and no supplementary groups.
// False when the host refuses.
[[nodiscard]] bool BecomeUser(const TestUser& user);

}  // namespace kovalix::testing
