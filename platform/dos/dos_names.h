#pragma once

// The rules of DOS names that the program and the platform share.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kovalix {

// The only case change anywhere: a to z become A to Z; every other byte stays. It upper-cases the
// command line and the listing, and lets names compare without regard to case.
[[nodiscard]] constexpr char UpperCased(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
[[nodiscard]] std::string UpperCased(std::string_view text);
void UpperCaseText(std::string& text);
[[nodiscard]] bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The rule by which a lookup of name picks among its case twins (the names that equal it ignoring
// case): whether it takes twin over the one it has taken so far (none yet: nullopt). The name
// itself is taken first, and otherwise the first in byte order.
[[nodiscard]] constexpr bool LookupPrefers(std::string_view name, std::string_view twin,
                                           std::optional<std::string_view> taken) {
  if (taken && *taken == name) return false;
  return !taken || twin == name || twin < *taken;
}

// A drive letter, in either case.
[[nodiscard]] constexpr bool IsDriveLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A byte no DOS name can hold: below 32, the double quote, + , ; < = > [ ] and |.
[[nodiscard]] constexpr bool IsInvalidDosNameCharacter(char c) {
  switch (c) {
    case '"': case '+': case ',': case ';': case '<': case '=': case '>': case '[': case ']': case '|':
      return true;
    default:
      return static_cast<unsigned char>(c) < 32;
  }
}

// The search service's wildcards, "?" and "*".
[[nodiscard]] bool HasWildcards(std::string_view name);

// The device an expanded-memory manager installs, whatever directory a path gives it and
// whatever the case.
inline constexpr std::string_view kExpandedMemoryDeviceName = "EMMXXXX0";

}  // namespace kovalix
