// DOS 8.3 name matching against tables of patterns and host names: wildcards in padded form, and
// case folded for a to z only.
#include "platform/dos/dos_name_match.h"
#include "platform/dos/dos_names.h"

#include <gtest/gtest.h>

namespace kovalix {
namespace {

struct WildCase {
  const char* pattern;
  const char* hostName;
  bool match;
};

// DOS 8.3 matching in padded form: "?" matches the padding blanks too, "*" fills its part.
constexpr WildCase kWildCases[] = {
    {"*.*", "readme.txt", true},
    {"*.*", "README", true},
    {"*.*", "a.b", true},
    {"*", "README", true},
    {"*", "readme.txt", false},
    {"*.", "README", true},
    {"*.", "readme.txt", false},
    {"FILE?.TXT", "FILE.TXT", true},
    {"FILE?.TXT", "file1.txt", true},
    {"FILE?.TXT", "FILE12.TXT", false},
    {"READ????.*", "readme.txt", true},
    {"R*.T*", "readme.txt", true},
    {"R*E.TXT", "rxxxxxxx.txt", true},  // "*" ends the name part: the E is never looked at
    {"*.T?", "readme.txt", false},
    {"?", "A", true},
    {"?", "AB", false},
    {"??.ZIP", "A.ZIP", true},
    // A 9-character name part of a pattern is cut to 8, as DOS cuts it.
    {"LONGNAME1.*", "LONGNAME.ZIP", true},
    {"LONGNAM?X.ZIP", "LONGNAMX.ZIP", true},
    // Host names that are no valid 8.3 names never match a wildcard.
    {"*.*", "longname1.zip", false},
    {"*.*", "archive.tar.gz", false},
    {"*.*", "a very long host name.txt", false},
    {"*.*", "name.text", false},
    {"*.*", ".hidden", false},
    {"*.*", "trail.", false},
    {"*.*", "bad+name.txt", false},
    {"*.*", "sp ace.txt", false},
    // Without wildcards the whole name is compared, ignoring case, whatever its length.
    {"ARCHIVE.TAR.GZ", "archive.tar.gz", true},
    {"A VERY LONG HOST NAME.TXT", "a very long host name.txt", true},
    {"README.TXT", "readme.txt", true},
    {"README.TX", "readme.txt", false},
    {"README", "readme.txt", false},
};

TEST(DosNameMatch, FollowsTheDosRulesInPaddedForm) {
  for (const WildCase& c : kWildCases) {
    SCOPED_TRACE(std::string(c.pattern) + " / " + c.hostName);
    EXPECT_EQ(MatchesSearchPattern(c.pattern, c.hostName), c.match);
  }
}

TEST(DosNameMatch, PadsNamesAndPatternsToElevenBytes) {
  const auto name = PadValidName("file.c");
  ASSERT_TRUE(name.has_value());
  EXPECT_EQ(std::string(name->begin(), name->end()), "FILE    C  ");
  const PaddedName pattern = PadPattern("f*.?");
  EXPECT_EQ(std::string(pattern.begin(), pattern.end()), "F????????  ");
}

TEST(DosNameMatch, FoldsOnlyAToZ) {
  EXPECT_EQ(UpperCased("abz{\xe4}@`"), "ABZ{\xe4}@`");
  EXPECT_TRUE(EqualIgnoringCase("ReadMe.Txt", "README.TXT"));
  EXPECT_FALSE(EqualIgnoringCase("\xe4", "\xc4"));
}

}  // namespace
}  // namespace kovalix
