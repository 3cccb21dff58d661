// DOS path texts taken apart: the drive's host root, the directories and the name, and the texts
// that no DOS path holds.
#include "platform/dos_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kovalix {
namespace {

// Checks a ParseDosPath that takes the text and the wildcard mode but no drive table, and returns
// its root, directories and name as plain members. Drive C gets its root from an environment
// variable that the fixture sets before each test. Accepted texts, refused texts and the expanded
// memory device's name are covered in turn, the first two by tables whose rows are traced by their
// text.
struct ParseCase {
  const char* text;
  const char* root;
  std::vector<std::string> directories;
  const char* name;
};

class DosPathParse : public ::testing::Test {
 protected:
  // The last argument replaces a value already in the environment, so the expected /srv/bbs holds
  // wherever the tests run. The variable stays set after the test.
  void SetUp() override { ::setenv("KOVALIX_DRIVE_C", "/srv/bbs", 1); }
};

// Three kinds of root appear: the mapped one after C:, "/" for a text that starts with a
// separator, and "." for a relative one. The ".." steps stop at a drive's root but are kept under
// ".", where ..\..\FOO.ZIP has two ".." directories.
TEST_F(DosPathParse, TakesPathsApart) {
  const ParseCase cases[] = {
      {"C:\\IN\\FILES.BBS", "/srv/bbs", {"IN"}, "FILES.BBS"},
      {"c:/in/files.bbs", "/srv/bbs", {"in"}, "files.bbs"},
      {"C:IN\\FILES.BBS", "/srv/bbs", {"IN"}, "FILES.BBS"},  // X:NAME is X:\NAME
      {"C:\\\\IN//\\FILES.BBS", "/srv/bbs", {"IN"}, "FILES.BBS"},
      {"C:\\IN\\FOO.ZIP     ", "/srv/bbs", {"IN"}, "FOO.ZIP"},  // padding blanks
      {"C:\\IN  \\FOO.ZIP", "/srv/bbs", {"IN  "}, "FOO.ZIP"},   // only the last component is padded
      {"C:\\IN\\", "/srv/bbs", {"IN"}, ""},
      {"C:", "/srv/bbs", {}, ""},
      {"\\TMP\\BBS\\IN", "/", {"TMP", "BBS"}, "IN"},
      {"/", "/", {}, ""},
      {"IN\\FOO.ZIP", ".", {"IN"}, "FOO.ZIP"},
      {"", ".", {}, ""},
      {"C:\\IN\\..\\OUT\\.\\FOO.ZIP", "/srv/bbs", {"OUT"}, "FOO.ZIP"},
      {"C:\\..\\..\\FOO.ZIP", "/srv/bbs", {}, "FOO.ZIP"},  // never above the drive's root
      {"..\\..\\FOO.ZIP", ".", {"..", ".."}, "FOO.ZIP"},
      {"C:\\IN\\..", "/srv/bbs", {}, ""},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    const auto path = ParseDosPath(c.text, Wildcards::NotFound);
    // A refused text ends the whole test here, before the members of a missing path are read;
    // later rows are then not run.
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(path->root, c.root);
    EXPECT_EQ(path->directories, c.directories);
    EXPECT_EQ(path->name, c.name);
  }
}

TEST_F(DosPathParse, EndsTheTextAtItsFirstNul) {
  // The explicit length carries the NUL and the \B behind it into the parser, which must drop
  // both.
  const auto path = ParseDosPath(std::string_view("C:\\IN\\A.ZIP\0\\B", 15), Wildcards::NotFound);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->name, "A.ZIP");
}

TEST_F(DosPathParse, RefusesWhatNoDosNameHolds) {
  struct Refusal {
    const char* text;
    Wildcards wildcards;
    DosError error;
  };
  // The D: row needs KOVALIX_DRIVE_D to be unset or empty in the environment of the run, since the
  // fixture sets C alone. The last two rows allow wildcards and still fail, because theirs stand
  // in a directory and not in the name.
  const Refusal refusals[] = {
      {"D:\\IN\\FOO.ZIP", Wildcards::NotFound, DosError::InvalidDrive},
      {"C:\\IN\\FO+O.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\FOO\x01.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\I;N\\FOO.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\A\"B", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\A[1]", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\A|B", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\A=B,C<>", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN:\\FOO.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"1:\\FOO.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\FOO?.ZIP", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\IN\\*.*", Wildcards::NotFound, DosError::FileNotFound},
      {"C:\\I*\\FOO.ZIP", Wildcards::AllowedInName, DosError::FileNotFound},
      {"C:\\IN\\*.*\\", Wildcards::AllowedInName, DosError::FileNotFound},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.text);
    const auto path = ParseDosPath(r.text, r.wildcards);
    // The error may be read only from a result without a value, so this check comes first.
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error(), r.error);
  }
  // Shows that the refusal of this text in the table comes from the mode and not from the path.
  EXPECT_TRUE(ParseDosPath("C:\\IN\\*.*", Wildcards::AllowedInName).has_value());
}

TEST_F(DosPathParse, TellsTheExpandedMemoryDeviceByItsName) {
  EXPECT_TRUE(IsExpandedMemoryDevice(*ParseDosPath("EMMXXXX0", Wildcards::NotFound)));
  EXPECT_TRUE(IsExpandedMemoryDevice(*ParseDosPath("C:\\IN\\emmxxxx0  ", Wildcards::NotFound)));
  // Here the device's name is a directory and the path's name is A, so this is an ordinary path.
  EXPECT_FALSE(IsExpandedMemoryDevice(*ParseDosPath("EMMXXXX0\\A", Wildcards::NotFound)));
  EXPECT_FALSE(IsExpandedMemoryDevice(*ParseDosPath("EMMXXXX0.SYS", Wildcards::NotFound)));
}

}  // namespace
}  // namespace kovalix
