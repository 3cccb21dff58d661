// Reads a number as the DOS program did: the &H and &O forms as 16- or 32-bit integers, any other
// text as a decimal of at most 18 significant digits, converted correctly rounded.
#include "driver/read_number.h"

#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>

#include "driver/run_error.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

constexpr std::size_t kSignificantDigits = 18;
// Exponents are held to this size while read: far beyond any double, far within any integer.
constexpr std::int64_t kExponentLimit = 1'000'000;

[[noreturn]] void RaiseOverflow() { throw RunError{RunErrorNumber::Overflow, "reading a number"}; }

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

// The value of c as a digit of base 8 or 16, or -1.
int DigitValue(char c, unsigned base) {
  int value = -1;
  if (IsDecimalDigit(c)) value = c - '0';
  const char upper = UpperCased(c);
  if (upper >= 'A' && upper <= 'F') value = upper - 'A' + 10;
  return value >= 0 && static_cast<unsigned>(value) < base ? value : -1;
}

// The &H, &O and & forms; text starts just behind the '&'.
double ReadWholeNumber(std::string_view text) {
  unsigned base = 8;
  if (!text.empty() && (UpperCased(text.front()) == 'H' || UpperCased(text.front()) == 'O')) {
    base = UpperCased(text.front()) == 'H' ? 16 : 8;
    text.remove_prefix(1);
  }
  std::uint32_t value = 0;
  for (const char c : text) {
    const int digit = DigitValue(c, base);
    if (digit < 0) break;
    value = value * base + static_cast<std::uint32_t>(digit);
  }
  if ((value & 0xFFFF0000u) == 0) return static_cast<std::int16_t>(value);
  return static_cast<std::int32_t>(value);
}

// A decimal number being read: the text, the position reached, the significant digits taken so
// far (no leading zeros) and the power of ten they are to be scaled by.
struct DecimalScan {
  std::string_view text;
  std::size_t position = 0;
  std::string digits;
  std::int64_t exponent = 0;
};

bool IsInnerSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The current byte, upper-cased, or NUL at the end.
char Peek(const DecimalScan& scan) {
  return scan.position < scan.text.size() ? UpperCased(scan.text[scan.position]) : '\0';
}

// Steps past the current byte and the blanks, tabs, CR and LF behind it.
void Advance(DecimalScan& scan) {
  ++scan.position;
  while (scan.position < scan.text.size() && IsInnerSpace(scan.text[scan.position])) ++scan.position;
}

bool TakeSign(DecimalScan& scan) {
  const char c = Peek(scan);
  if (c == '-' || c == '+') Advance(scan);
  return c == '-';
}

void TakeDigit(DecimalScan& scan, char digit, bool afterPoint) {
  if (scan.digits.empty() && digit == '0') {
    if (afterPoint) --scan.exponent;
  } else if (scan.digits.size() < kSignificantDigits) {
    scan.digits += digit;
    if (afterPoint) --scan.exponent;
  } else if (!afterPoint) {
    ++scan.exponent;
  }
}

void ReadMantissa(DecimalScan& scan) {
  bool afterPoint = false;
  for (;;) {
    const char c = Peek(scan);
    if (c == '.' && !afterPoint) {
      afterPoint = true;
    } else if (IsDecimalDigit(c)) {
      TakeDigit(scan, c, afterPoint);
    } else {
      return;
    }
    Advance(scan);
  }
}

void ReadExponent(DecimalScan& scan) {
  const bool negative = TakeSign(scan);
  std::int64_t value = 0;
  while (IsDecimalDigit(Peek(scan))) {
    if (value < kExponentLimit) value = value * 10 + (Peek(scan) - '0');
    Advance(scan);
  }
  scan.exponent += negative ? -value : value;
}

// The double nearest to digits x 10^exponent, through a correctly rounded text conversion.
double Convert(const DecimalScan& scan) {
  if (scan.digits.empty()) return 0;
  const std::string decimal = scan.digits + "e" + std::to_string(scan.exponent);
  double value = 0;
  const auto [end, error] = std::from_chars(decimal.data(), decimal.data() + decimal.size(), value);
  if (error == std::errc::result_out_of_range) {
    // Out of range below 1 is too small for a double, at 1 or above too large.
    if (static_cast<std::int64_t>(scan.digits.size()) + scan.exponent <= 0) return 0;
    RaiseOverflow();
  }
  if (value >= std::numeric_limits<double>::max()) RaiseOverflow();
  return value;
}

double ReadDecimalNumber(std::string_view text) {
  DecimalScan scan;
  scan.text = text;
  const bool negative = TakeSign(scan);
  ReadMantissa(scan);
  if (Peek(scan) == 'E' || Peek(scan) == 'D') {
    Advance(scan);
    ReadExponent(scan);
  }
  const double magnitude = Convert(scan);
  return negative && magnitude != 0 ? -magnitude : magnitude;
}

}  // namespace

double ReadNumber(std::string_view text) {
  const std::size_t start = text.find_first_not_of(std::string_view(" \t\n"));
  if (start == std::string_view::npos) return 0;
  text.remove_prefix(start);
  if (text.front() == '&') return ReadWholeNumber(text.substr(1));
  return ReadDecimalNumber(text);
}

}  // namespace kovalix
