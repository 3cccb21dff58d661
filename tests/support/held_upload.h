#pragma once

// An upload still arriving, as another program writes it: a process of its own that holds the
// file open for writing while the test runs the import.

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "tests/support/test_users.h"

namespace kovalix::testing {

// An uploader in a process of its own that holds its file open for writing while it arrives: it
// has written the first part when it is started, and writes the rest once told to finish. With a
// user, the process is that user's, and so is the file it makes.
class HeldUpload {
 public:
  HeldUpload(const std::filesystem::path& path, const std::string& first, const std::string& rest,
             const TestUser* user = nullptr);
  ~HeldUpload() { (void)Finish(); }
  HeldUpload(const HeldUpload&) = delete;
  HeldUpload& operator=(const HeldUpload&) = delete;

  // Whether the first part has been written.
  [[nodiscard]] bool Started() const { return started_; }
  // Lets the upload finish and waits for it; gives whether all of it was written.
  [[nodiscard]] bool Finish();

 private:
  pid_t pid_ = -1;
  int finish_ = -1;
  bool started_ = false;
};

}  // namespace kovalix::testing
