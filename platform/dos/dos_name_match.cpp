// The padded 11-byte forms of names and patterns, and the byte-by-byte match between them.
#include "platform/dos/dos_name_match.h"

#include <algorithm>

#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// Fills one part of a padded pattern; "*" turns the rest of the part into "?".
void PadPatternPart(std::string_view part, char* out, std::size_t width) {
  for (std::size_t i = 0; i < width; ++i) {
    if (i >= part.size()) {
      out[i] = ' ';
    } else if (part[i] == '*') {
      std::fill(out + i, out + width, '?');
      return;
    } else {
      out[i] = UpperCased(part[i]);
    }
  }
}

[[nodiscard]] bool IsValidNameCharacter(char c) {
  return c != ' ' && c != '.' && c != '?' && c != '*' && c != '/' && c != '\\' && c != ':' &&
         !IsInvalidDosNameCharacter(c);
}

}  // namespace

std::optional<PaddedName> PadValidName(std::string_view hostName) {
  const std::size_t point = hostName.find('.');
  const std::string_view base = hostName.substr(0, point);
  const std::string_view extension = point == std::string_view::npos ? std::string_view() : hostName.substr(point + 1);
  if (base.empty() || base.size() > 8 || extension.size() > 3) return std::nullopt;
  if (point != std::string_view::npos && extension.empty()) return std::nullopt;
  if (!std::ranges::all_of(base, IsValidNameCharacter) || !std::ranges::all_of(extension, IsValidNameCharacter)) {
    return std::nullopt;
  }
  PaddedName padded;
  padded.fill(' ');
  std::ranges::transform(base, padded.begin(), [](char c) { return UpperCased(c); });
  std::ranges::transform(extension, padded.begin() + 8, [](char c) { return UpperCased(c); });
  return padded;
}

PaddedName PadPattern(std::string_view pattern) {
  const std::size_t point = pattern.find('.');
  PaddedName padded;
  PadPatternPart(pattern.substr(0, point), padded.data(), 8);
  PadPatternPart(point == std::string_view::npos ? std::string_view() : pattern.substr(point + 1), padded.data() + 8, 3);
  return padded;
}

bool MatchesPadded(const PaddedName& pattern, const PaddedName& name) {
  return std::ranges::equal(pattern, name, [](char p, char n) { return p == '?' || p == n; });
}

bool MatchesSearchPattern(std::string_view pattern, std::string_view hostName) {
  if (!HasWildcards(pattern)) return EqualIgnoringCase(pattern, hostName);
  const std::optional<PaddedName> name = PadValidName(hostName);
  return name.has_value() && MatchesPadded(PadPattern(pattern), *name);
}

}  // namespace kovalix
