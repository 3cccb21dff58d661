// The name rules over whole texts: upper-casing a to z and nothing else, and comparing without
// case.
#include "platform/dos/dos_names.h"

#include <algorithm>

namespace kovalix {

std::string UpperCased(std::string_view text) {
  std::string upper(text);
  UpperCaseText(upper);
  return upper;
}

void UpperCaseText(std::string& text) {
  for (char& c : text) c = UpperCased(c);
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  return std::ranges::equal(a, b, [](char x, char y) { return UpperCased(x) == UpperCased(y); });
}

bool HasWildcards(std::string_view name) {
  return std::ranges::any_of(name, [](char c) { return c == '?' || c == '*'; });
}

}  // namespace kovalix
