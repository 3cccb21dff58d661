// The command line in process: the tail read as the program read it, split into the five arguments,
// and DESCLEN brought into 40 to 46, with the run error of each refusal.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>

#include "driver/run_error.h"

namespace kovalix {
namespace {

using namespace std::string_literals;

// Leading blanks go and trailing ones stay; a carriage return or a NUL ends the text, a line feed
// or a tab does not. Only a to z change case: the brace, which follows z in ASCII, and the byte E4
// stay.
TEST(CommandText, TakesTheTailAsTheProgramReadsIt) {
  struct Case {
    // A std::string, so that the case with a NUL inside keeps the bytes after it.
    std::string tail;
    std::string text;
  };
  const Case cases[] = {
      {"", ""},
      {"    ", ""},
      {"  \r", ""},
      {"  c:\\in x", "C:\\IN X"},
      {"\tab", "\tAB"},
      {"abc  ", "ABC  "},
      {"ab\rcd", "AB"},
      {"ab\0cd"s, "AB"},
      {"ab\ncd", "AB\nCD"},
      {"z{\xe4}a", "Z{\xe4}A"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tail);
    EXPECT_EQ(CommandText(c.tail), c.text);
  }
}

// FILEAREA is the last three characters whatever they are, so a trailing blank turns 004 into "04
// ". Two blanks in a row leave OUTPUTDIR empty and push 46 out of the result.
TEST(SplitCommandText, TakesFourArgumentsBySingleBlanksAndFileAreaFromTheEnd) {
  struct Case {
    const char* text;
    RunArguments arguments;  // INPUTDIR, OUTPUTDIR, READMASTER, DESCLEN, FILEAREA
  };
  const Case cases[] = {
      {"C:\\IN C:\\OUT C:\\M.DIR 46 004", {"C:\\IN", "C:\\OUT", "C:\\M.DIR", "46", "004"}},
      {"C:\\IN C:\\OUT C:\\M.DIR 46 004 ", {"C:\\IN", "C:\\OUT", "C:\\M.DIR", "46", "04 "}},
      {"C:\\IN  C:\\OUT C:\\M.DIR 46 004", {"C:\\IN", "", "C:\\OUT", "C:\\M.DIR", "004"}},
      {"A B C D E 004", {"A", "B", "C", "D", "004"}},
      {"A B C D 12004", {"A", "B", "C", "D", "004"}},
      {"A\tB C D E 004", {"A\tB", "C", "D", "E", "004"}},
      {"    004", {"", "", "", "", "004"}},
      {"C:\\IN\\ C:\\OUT\\ M 45.5 A01", {"C:\\IN\\", "C:\\OUT\\", "M", "45.5", "A01"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const RunArguments arguments = SplitCommandText(c.text);
    EXPECT_EQ(arguments.INPUTDIR, c.arguments.INPUTDIR);
    EXPECT_EQ(arguments.OUTPUTDIR, c.arguments.OUTPUTDIR);
    EXPECT_EQ(arguments.READMASTER, c.arguments.READMASTER);
    EXPECT_EQ(arguments.DESCLEN, c.arguments.DESCLEN);
    EXPECT_EQ(arguments.FILEAREA, c.arguments.FILEAREA);
  }
}

// Four blanks must stand before the last three characters. "A B C D 4" has four in all, but "D 4"
// takes one of them, so it is refused.
TEST(SplitCommandText, FewerThanFiveArgumentsAreAnIllegalFunctionCall) {
  for (const char* text : {"A", "AB", "ABC", "A B C D 4", "A B C D004", "IN OUT M.DIR 46", "A\tB C D E"}) {
    SCOPED_TRACE(text);
    try {
      (void)SplitCommandText(text);
      // Without this, a split that returns would pass the test unnoticed.
      ADD_FAILURE() << "split succeeded";
    } catch (const RunError& error) {
      EXPECT_EQ(error.number, RunErrorNumber::IllegalFunctionCall);
      EXPECT_EQ(error.step, "command line");
    }
  }
}

// A number in range keeps its typed spelling. &HFFFF must give 40, so it counts as a negative
// 16-bit number, not as 65535; "4 5" is taken as 45.
TEST(CheckDescriptionLength, BringsTheNumberIntoFortyToFortySix) {
  struct Case {
    const char* typed;
    const char* kept;
  };
  const Case cases[] = {
      {"39", "40"},     {"47", "46"},       {"40", "40"},       {"46", "46"},     {"45.5", "45.5"},
      {"4.5E1", "4.5E1"}, {"&H2D", "&H2D"}, {"&HFFFF", "40"},   {"ABC", "40"},    {"", "40"},
      {"-5", "40"},     {"1E2", "46"},      {"39.99", "40"},    {"46.01", "46"},  {"C:\\M.DIR", "40"},
      {"4 5", "4 5"},   {"1E-999", "40"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    RunArguments arguments;
    arguments.DESCLEN = c.typed;
    CheckDescriptionLength(arguments);
    EXPECT_EQ(arguments.DESCLEN, c.kept);
  }
}

// Too large a number is refused, not cut to 46, whereas 1E-999 above becomes 40.
TEST(CheckDescriptionLength, NumberTooLargeIsAnOverflowOfTheCommandLine) {
  RunArguments arguments;
  arguments.DESCLEN = "1E999";
  try {
    CheckDescriptionLength(arguments);
    ADD_FAILURE() << "no overflow";
  } catch (const RunError& error) {
    EXPECT_EQ(error.number, RunErrorNumber::Overflow);
    EXPECT_EQ(error.step, "command line");
  }
}

}  // namespace
}  // namespace kovalix
