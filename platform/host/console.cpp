// The console on the host: the text written whole and no failure reported, and the DOS screen's
// bottom row put at a taller terminal's bottom row.
#include "platform/host/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

namespace kovalix {
namespace {

// Writes every byte, looping as POSIX allows a write to store fewer than asked.
void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return;  // the console reports no error
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Opens /dev/null on each of standard input, output and error that the program was started
// without, so that no file the program opens takes that number and receives the console's text.
void FillClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one, is given first.
    if (::open("/dev/null", O_RDWR) < 0) return;
  }
}

constexpr int kDosScreenRows = 25;

// The DOS screen's bottom row, where a run leaves the cursor when it ends, is the last row of a
// taller terminal, so that the shell's prompt comes below the run's output as it did on DOS. Every
// other row, and every row of a terminal of 25 rows or fewer, stays as it is.
int TerminalRow(int row) {
  if (row != kDosScreenRows) return row;
  winsize size{};
  if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_row <= kDosScreenRows) return row;
  return size.ws_row;
}

}  // namespace

HostConsole::HostConsole() {
  // The console reports no error, as on DOS: a standard output whose reader has gone must make
  // its writes fail, not end the program half-way through a run.
  std::signal(SIGPIPE, SIG_IGN);
  FillClosedStandardStreams();
}

void HostConsole::PrintString(std::string_view text) {
  WriteAll(STDOUT_FILENO, text.substr(0, text.find('$')));
}

void HostConsole::WriteConsoleByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  WriteAll(STDOUT_FILENO, std::string_view(&c, 1));
}

bool HostConsole::HasDisplay() { return ::isatty(STDOUT_FILENO) == 1; }

void HostConsole::ClearDisplay() {
  if (HasDisplay()) WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[H");
}

void HostConsole::PlaceDisplayCursor(int row, int column) {
  if (!HasDisplay()) return;
  const std::string sequence = "\x1b[" + std::to_string(TerminalRow(row)) + ";" + std::to_string(column) + "H";
  WriteAll(STDOUT_FILENO, sequence);
}

void HostConsole::WriteDisplayText(std::string_view text) {
  WriteAll(HasDisplay() ? STDOUT_FILENO : STDERR_FILENO, text);
}

}  // namespace kovalix
