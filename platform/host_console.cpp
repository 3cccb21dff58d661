/*
 * Sends console text and terminal escape sequences to the standard streams by unbuffered writes,
 * so output appears in call order. Everything passes through WriteAll, which drops the rest of a
 * text at the first error other than an interruption. The display calls ask anew whether standard
 * output is a terminal: without one, clearing and cursor moves do nothing and display text goes to
 * standard error, out of redirected output.
 */
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/host_dos_services.h"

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

}  // namespace

void HostDosServices::PrintString(std::string_view text) {
  // Without a '$', find gives npos and substr keeps the whole text.
  WriteAll(STDOUT_FILENO, text.substr(0, text.find('$')));
}

void HostDosServices::WriteConsoleByte(std::uint8_t byte) {
  const char c = static_cast<char>(byte);
  WriteAll(STDOUT_FILENO, std::string_view(&c, 1));
}

bool HostDosServices::HasDisplay() { return ::isatty(STDOUT_FILENO) == 1; }

void HostDosServices::ClearDisplay() {
  if (HasDisplay()) WriteAll(STDOUT_FILENO, "\x1b[2J\x1b[H");
}

void HostDosServices::PlaceDisplayCursor(int row, int column) {
  if (!HasDisplay()) return;
  // Row 5, column 10 gives ESC[5;10H; terminals count both from 1.
  const std::string sequence = "\x1b[" + std::to_string(row) + ";" + std::to_string(column) + "H";
  WriteAll(STDOUT_FILENO, sequence);
}

void HostDosServices::WriteDisplayText(std::string_view text) {
  WriteAll(HasDisplay() ? STDOUT_FILENO : STDERR_FILENO, text);
}

}  // namespace kovalix
