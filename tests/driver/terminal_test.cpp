// The program on a terminal: clearing the screen and placing the cursor reach the display as
// escape sequences, in order with the text.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

struct TerminalRun {
  std::string output;
  int exitCode = -1;
};

// The size of the pseudo-terminal; a new one has 0 rows and 0 columns.
struct TerminalSize {
  unsigned short rows = 0;
  unsigned short columns = 0;
};

// Runs kovalix with standard output on a raw pseudo-terminal and collects what reaches it, until
// the terminal hangs up: once the child, which holds it from the fork on, has ended.
TerminalRun RunKovalixOnTerminal(const std::vector<std::string>& arguments, const std::filesystem::path& directory,
                                 TerminalSize size = {}) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    return run;
  }
  const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios mode{};
  ::tcgetattr(terminal, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(terminal, TCSANOW, &mode);
  const winsize window{size.rows, size.columns, 0, 0};
  ::ioctl(terminal, TIOCSWINSZ, &window);

  std::vector<std::string> command = testing::KovalixCommand(arguments);
  std::vector<char*> argv = testing::ExecArguments(command);

  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(terminal, STDOUT_FILENO);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }

  ::close(terminal);
  for (;;) {
    char buffer[4096];
    const ssize_t n = ::read(master, buffer, sizeof buffer);
    if (n > 0) {
      run.output.append(buffer, static_cast<std::size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;  // the hang-up (EIO), after everything the child wrote
    }
  }
  ::close(master);
  int status = 0;
  ::waitpid(child, &status, 0);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}

constexpr const char* kClear = "\x1b[2J\x1b[H";

TEST(Terminal, UsagePathClearsTheScreenAndLeavesTheCursorOnRow20) {
  testing::TempDir directory;
  const auto run = RunKovalixOnTerminal({}, directory.path());
  EXPECT_EQ(run.output, kClear + testing::kBanner + testing::kUsage + "\x1b[20;1H");
  EXPECT_EQ(run.exitCode, 0);
}

TEST(Terminal, NormalEndLeavesTheCursorOnRow25) {
  testing::TempDir tree;
  std::filesystem::create_directory(tree.path() / "IN");
  std::filesystem::create_directory(tree.path() / "OUT");
  testing::WriteFileBytes(tree.path() / "IN" / "FILES.BBS", "");
  const auto run = RunKovalixOnTerminal({"IN", "OUT", "MASTER.DIR", "46", "004"}, tree.path());
  EXPECT_EQ(run.output, kClear + testing::kBanner + "\x1b[25;1H");
  EXPECT_EQ(run.exitCode, 0);
}

// A directory listed as a file cannot be copied (261): its number line goes to the top left of
// the display, and the message follows at the start of row 2.
TEST(Terminal, AFailedCopyShowsItsNumberAtTheTopLeft) {
  testing::TempDir tree;
  std::filesystem::create_directory(tree.path() / "IN");
  std::filesystem::create_directory(tree.path() / "OUT");
  std::filesystem::create_directory(tree.path() / "IN" / "DIR.ONE");
  testing::WriteFileBytes(tree.path() / "IN" / "FILES.BBS", "DIR.ONE      A DIRECTORY\r\n");
  const auto run = RunKovalixOnTerminal({"IN", "OUT", "MASTER.DIR", "46", "004"}, tree.path());
  EXPECT_EQ(run.output, kClear + testing::kBanner + "\x1b[1;1H 261 \r\n\aCould Not Copy DIR.ONE     , File Not Moved!"
                            "\x1b[25;1H");
  EXPECT_EQ(run.exitCode, 0);
}

// On a terminal taller than the DOS screen, the screen's bottom row is the terminal's last row, so
// the prompt comes below the run's output; the usage path's row 20 is no bottom row and stays.
TEST(Terminal, TheBottomRowIsTheLastRowOfATallerTerminal) {
  testing::TempDir tree;
  std::filesystem::create_directory(tree.path() / "IN");
  std::filesystem::create_directory(tree.path() / "OUT");
  testing::WriteFileBytes(tree.path() / "IN" / "FILES.BBS", "");
  const std::vector<std::string> arguments = {"IN", "OUT", "MASTER.DIR", "46", "004"};
  const std::string missingInputDir = "NOWHERE";

  struct SizeCase {
    TerminalSize size;
    std::string bottom;
  };
  for (const SizeCase& c : {SizeCase{{25, 80}, "\x1b[25;1H"}, SizeCase{{24, 80}, "\x1b[25;1H"},
                            SizeCase{{50, 100}, "\x1b[50;1H"}}) {
    SCOPED_TRACE(c.size.rows);
    EXPECT_EQ(RunKovalixOnTerminal(arguments, tree.path(), c.size).output, kClear + testing::kBanner + c.bottom);
    EXPECT_EQ(RunKovalixOnTerminal({missingInputDir, "OUT", "MASTER.DIR", "46", "004"}, tree.path(), c.size).output,
              kClear + testing::kBanner + testing::ReadingReport(76) + c.bottom);
    EXPECT_EQ(RunKovalixOnTerminal({}, tree.path(), c.size).output,
              kClear + testing::kBanner + testing::kUsage + "\x1b[20;1H");
  }
}

// The plan is plain text on a terminal too: no clearing, no cursor placing, no bell.
TEST(Terminal, ADryRunWritesItsPlanWithoutScreenControl) {
  testing::TempDir tree;
  std::filesystem::create_directory(tree.path() / "IN");
  std::filesystem::create_directory(tree.path() / "OUT");
  testing::WriteFileBytes(tree.path() / "IN" / "FILES.BBS", "A.ZIP        Not there\r\n");
  const std::vector<std::string> arguments = {"-n", "IN", "OUT", "MASTER.DIR", "46", "004"};
  testing::RunOptions here;
  here.workingDirectory = tree.path();
  const std::string redirected = testing::RunKovalix(arguments, here).standardOutput;
  const auto run = RunKovalixOnTerminal(arguments, tree.path(), {50, 100});
  EXPECT_EQ(run.output, redirected);
  EXPECT_EQ(run.output.find_first_of("\x1b\a\r"), std::string::npos);
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace kovalix
