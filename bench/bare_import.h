#pragma once

// What the two bare import programs share and is no part of what they measure: failing, writing a
// buffer whole, today's date as the record shows it, and the walk over the listing's lines.

#include <errno.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace bare_import {

[[noreturn]] inline void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "%s: %s %s\n", program_invocation_short_name, what, name.c_str());
  std::exit(1);
}

inline void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count <= 0) Fail("cannot write", "");
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

// Today as the record's date field: MM-DD-YY.
[[nodiscard]] inline std::string TodayText() {
  char today[9];
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::strftime(today, sizeof today, "%m-%d-%y", &local);
  return today;
}

// Calls move(name, description) for each non-empty CR LF line of the listing, in order: the name
// field without its padding blanks, and the line from its 14th byte on.
template <typename Move>
void ForEachListedLine(const std::string& listing, Move move) {
  for (std::size_t start = 0; start < listing.size();) {
    std::size_t end = listing.find("\r\n", start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    std::string name = line.substr(0, 12);
    name.erase(name.find_last_not_of(' ') + 1);
    move(name, line.size() > 13 ? line.substr(13) : "");
  }
}

}  // namespace bare_import
