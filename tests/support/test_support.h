#pragma once

// What every test of the project uses: temporary directories, reading and writing host files, and
// runs of the real kovalix binary.

#include <sys/resource.h>
#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kovalix::testing {

struct TestUser;

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // The host path of a name below the directory, as text.
  [[nodiscard]] std::string operator/(const std::string& relative) const { return (path_ / relative).string(); }

 private:
  std::filesystem::path path_;
};

// Today as the master directory file writes it: MM-DD-YY in local time. A test process and the
// runs it starts keep a local time near noon, so that today lasts the whole suite.
[[nodiscard]] std::string Today();

[[nodiscard]] std::string ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::string& bytes);

// The host names in a directory, sorted.
[[nodiscard]] std::vector<std::string> NamesIn(const std::filesystem::path& directory);

// What a run of the real kovalix binary wrote and how it ended.
struct ProgramRun {
  std::string standardOutput;
  std::string standardError;
  int exitCode = -1;
};

struct RunOptions {
  std::vector<std::pair<std::string, std::string>> environment;  // added to the test's own
  std::filesystem::path workingDirectory;                        // empty: the test's own
  bool standardOutputUnread = false;   // standard output a pipe that nobody reads: writes to it fail
  bool standardOutputsClosed = false;  // standard output and error closed, nothing captured
  std::optional<rlim_t> openFileLimit;  // the most descriptors the program may have open
  const TestUser* user = nullptr;       // the user the program runs as; the test's own when null
};

// The words of a command that runs the built kovalix binary with these arguments, and the argv
// that execv takes from them (valid while the words live). For a run as another user, the binary
// is a copy that user can reach.
[[nodiscard]] std::vector<std::string> KovalixCommand(const std::vector<std::string>& arguments,
                                                      const TestUser* user = nullptr);
[[nodiscard]] std::vector<char*> ExecArguments(std::vector<std::string>& words);

// Runs the built kovalix binary with these arguments, standard input empty, standard output and
// standard error captured byte for byte (so there is no display).
[[nodiscard]] ProgramRun RunKovalix(const std::vector<std::string>& arguments, const RunOptions& options = {});

// What a started run writes to the read ends of its standard output and standard error pipes, each
// read to its end and closed there (one below 0 is not read), and how the run ended, once it has.
[[nodiscard]] ProgramRun CollectRun(pid_t child, int output, int errors);

}  // namespace kovalix::testing
