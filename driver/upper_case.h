#pragma once

#include <string>

namespace kovalix {

// The program's one case rule: the bytes a to z become A to Z and every other byte stays as it is.
// It upper-cases the command line and the listing, and lets letters compare without regard to case.
[[nodiscard]] constexpr char UpperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

inline void UpperCaseText(std::string& text) {
  for (char& c : text) c = UpperCased(c);
}

}  // namespace kovalix
