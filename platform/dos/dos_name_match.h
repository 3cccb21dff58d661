#pragma once

// Whether a host name matches a search pattern, by the DOS rules of wildcards on 8.3 names.

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kovalix {

// A name in the blank-padded 11-byte form of a DOS directory entry: 8 bytes of name, 3 of
// extension, letters upper case, no point.
using PaddedName = std::array<char, 11>;

// The padded form of a host name that is a valid 8.3 name (1 to 8 name characters, optionally
// a point and 1 to 3 extension characters, none of them a character DOS names cannot hold);
// empty for any other name, which no wildcard pattern can then match.
[[nodiscard]] std::optional<PaddedName> PadValidName(std::string_view hostName);

// The padded form of a search pattern as DOS builds it: the name part ends at the first point
// and is cut to 8 characters, the extension to 3, and a "*" fills the rest of its part with "?".
[[nodiscard]] PaddedName PadPattern(std::string_view pattern);

// "?" in the pattern matches any byte, padding blanks included; every other byte must be equal.
[[nodiscard]] bool MatchesPadded(const PaddedName& pattern, const PaddedName& name);

// Does a host name match the last component of a search pattern? Without wildcards the whole
// name is compared ignoring case; with them the 8.3 rules apply, and only valid 8.3 names match.
[[nodiscard]] bool MatchesSearchPattern(std::string_view pattern, std::string_view hostName);

}  // namespace kovalix
