// ReadNumber against tables of texts and their values: the decimal and whole-number forms, blanks
// inside a number, the 18 significant digits, correct rounding and the overflow.
#include "driver/read_number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "driver/run_error.h"

namespace kovalix {
namespace {

using namespace std::string_literals;

struct NumberCase {
  std::string text;
  double value;
};

void ExpectReadings(std::initializer_list<NumberCase> cases) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const double value = ReadNumber(c.text);
    EXPECT_EQ(value, c.value);
    EXPECT_FALSE(std::signbit(value) && value == 0) << "negative zero";
  }
}

TEST(ReadNumber, DecimalForms) {
  ExpectReadings({
      {"", 0},          {"   ", 0},        {"ABC", 0},         {"-", 0},          {".", 0},
      {"45", 45},       {" \t\n45", 45},   {"\r45", 0},        {"45X", 45},       {"-5", -5},
      {"+7", 7},        {"-0", 0},         {"45.5", 45.5},     {".5", 0.5},       {"5.", 5},
      {"1.2.3", 1.2},   {"5-3", 5},        {"007", 7},         {"0.0625", 0.0625}, {"-.25", -0.25},
  });
}

TEST(ReadNumber, ExponentsWithEOrD) {
  ExpectReadings({
      {"1E2", 100},     {"1e2", 100},      {"1D2", 100},       {"1d-2", 0.01},   {"2.5E-3", 0.0025},
      {"4.5E1", 45},    {"1E+3", 1000},    {"1E", 1},          {"1E+", 1},       {"1D-", 1},
      {"1E2E3", 100},   {"1E2.5", 100},    {"E5", 0},          {"0E999", 0},     {"1E-999", 0},
      {"1E-400", 0},    {"4.9E-324", 4.9E-324}, {"1E-310", 1E-310}, {"-1E-999", 0},
  });
}

TEST(ReadNumber, BlanksTabsAndLineEndsInsideTheNumberArePassedOver) {
  ExpectReadings({
      {"4 6", 46},      {"4\t6\r\n7", 467}, {"- 5", -5},       {"1 . 5", 1.5},  {"1 E 2", 100},
      {"1E - 2", 0.01}, {"4 6 X 7", 46},    {"45 \r\n", 45},
  });
}

TEST(ReadNumber, WholeNumberFormsAreSigned16Or32Bit) {
  ExpectReadings({
      {"&H2D", 45},          {"&h2d", 45},             {"&HFFFF", -1},           {"&H8000", -32768},
      {"&H7FFF", 32767},     {"&H10000", 65536},       {"&H1FFFF", 131071},      {"&HFFFFFFFF", -1},
      {"&H80000000", -2147483648.0}, {"&H7FFFFFFF", 2147483647}, {"&H123456789", 0x23456789},
      {"&O17", 15},          {"&o17", 15},             {"&17", 15},              {"&O177777", -1},
      {"&18", 1},            {"&", 0},                 {"&H", 0},                {"&HG", 0},
      {"&O8", 0},            {"& H1", 0},              {"&H 1", 0},              {"  &H10", 16},
      {"-&H10", 0},
  });
}

// Only the first 18 significant digits give the value; the rest before the point keep the
// magnitude. 2^60 + 128 lies halfway between two doubles: the full 19 digits below would round up,
// the 18 taken round down to 2^60.
TEST(ReadNumber, OnlyEighteenSignificantDigitsCount) {
  ExpectReadings({
      {"1234567890123456789", 1234567890123456780.0},
      {"12345678901234567891234", 1.23456789012345678E22},
      {"1152921504606847105", 1152921504606846976.0},
      {"0.1234567890123456789", 0.123456789012345678},
      {"0000000000000000000001", 1},
      {"0.0000000000000000000012345", 1.2345E-21},
      {"1234567890123456789.5E-1", 123456789012345678.0},
  });
}

// Values where scaling a binary mantissa by powers of ten misses by a unit in the last place.
TEST(ReadNumber, DecimalConversionIsCorrectlyRounded) {
  ExpectReadings({
      {"98.4887928209472747", 98.4887928209472747},
      {"0.224426515708730479", 0.224426515708730479},
      {"592021726814.114600", 592021726814.114600},
      {"1.65911192842364878E-7", 1.65911192842364878E-7},
      {"6.06000371313139421D35", 6.06000371313139421E35},
      {"22457500285788621900", 22457500285788621900.0},
      {"0.1", 0.1},
      {"1.797693134862315E308", 1.797693134862315E308},
  });
}

TEST(ReadNumber, MagnitudeAtOrBeyondTheLargestDoubleIsAnOverflow) {
  const std::string longDigits(400, '9');
  for (const std::string& text : {"1E999"s, "-1E999"s, "1.7976931348623157E308"s, "1.8E308"s, "1E1000000000000"s,
                                 longDigits, "1D309"s}) {
    SCOPED_TRACE(text);
    try {
      (void)ReadNumber(text);
      ADD_FAILURE() << "no overflow";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, RunErrorNumber::Overflow);
    }
  }
}

}  // namespace
}  // namespace kovalix
