#pragma once

// The number a text stands for, read as the DOS program read its numbers: DESCLEN on the command
// line is the one text a run reads this way.

#include <string_view>

namespace kovalix {

// The number a text begins with, as a 64-bit floating value.
// - Leading blanks, tabs and line feeds are passed over; letters count in either case.
// - '&H' reads hexadecimal, '&O' or '&' followed by anything else octal, up to the first byte that
//   is not a digit of the base, with no blanks inside. The value keeps its low 32 bits and is
//   signed 16-bit when its upper 16 bits are zero ('&HFFFF' is -1), signed 32-bit otherwise.
// - Anything else reads as decimal: an optional sign, digits with at most one point, an optional
//   exponent of E or D, an optional sign and digits (none: exponent 0). Blanks, tabs, CR and LF
//   inside the number are passed over ('4 6' is 46). The first 18 significant digits give the
//   value, truncated; later digits before the point still count for the magnitude, later digits
//   after it are ignored. The value is the double nearest to that decimal; one too small for a
//   double reads as 0.
// - Reading stops at the first byte that cannot continue the number ('45X' is 45); a text that
//   does not begin with a number reads as 0.
// Raises RunError 6 when the magnitude reaches or exceeds the largest finite double ('1E999').
[[nodiscard]] double ReadNumber(std::string_view text);

}  // namespace kovalix
