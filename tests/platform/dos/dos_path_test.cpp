// DOS path texts taken apart: the drive's host root, the directories and the name, and the texts
// that no DOS path holds.
#include "platform/dos/dos_path.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace kovalix {
namespace {

// Parses DOS path texts and compares the host root, directories and name that come out with the
// expected ones. Most tests go through a fixture that owns its drive table with drive C mapped to
// /srv/bbs, so their results do not hang on the process environment; one separate test reads the
// table from environment variables instead. Tables of cases drive the larger tests, each row
// traced by its text. Later tests compare whole paths by their keys, which must follow the parsed
// parts and not the spelling of the text.
struct ParseCase {
  const char* text;
  const char* root;
  std::vector<std::string> directories;
  const char* name;
};

class DosPathParse : public ::testing::Test {
 protected:
  DosPathParse() { drives_.Map('C', "/srv/bbs"); }

  // Refuses wildcards unless a test asks otherwise, so a row with "?" or "*" must pass
  // AllowedInName to get through.
  [[nodiscard]] DosResult<DosPath> Parse(std::string_view text, Wildcards wildcards = Wildcards::NotFound) const {
    return ParseDosPath(text, drives_, wildcards);
  }

  DriveMappings drives_;
};

// The letters' case is kept as typed, and "." and ".." are resolved from the text: in
// C:\IN\..\OUT\.\FOO.ZIP the ".." cancels IN and the "." drops out, which leaves OUT. Under the
// relative root "." a leading ".." has nothing to cancel and stays as a directory. A text that
// ends in ".." has an empty name.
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
    // Not const, because the path is moved out of the result below.
    auto parsed = Parse(c.text);
    ASSERT_TRUE(parsed.has_value());
    // The parts are read from the path's own text, wherever the path has been moved.
    const DosPath path = std::move(*parsed);
    EXPECT_EQ(path.Root(), c.root);
    // Copied into strings so that one comparison with the expected vector checks number, order and
    // spelling.
    const std::vector<std::string> directories(path.Directories().begin(), path.Directories().end());
    EXPECT_EQ(directories, c.directories);
    EXPECT_EQ(path.Name(), c.name);
  }
}

// A component of 200 characters stands once as a directory and once as the name, giving texts of
// 211 and 206 characters. Both must come apart by the same rules as short texts.
TEST_F(DosPathParse, TakesLongPathsApartAsShortOnes) {
  const std::string directory(200, 'D');
  for (const std::string& text : {"C:\\" + directory + "\\FOO.ZIP", "C:\\IN\\" + directory}) {
    SCOPED_TRACE(text.size());
    const auto parsed = Parse(text);
    ASSERT_TRUE(parsed.has_value());
    DosPath path = *parsed;  // a copy reads its own bytes
    const std::vector<std::string> directories(path.Directories().begin(), path.Directories().end());
    EXPECT_EQ(path.Root(), "/srv/bbs");
    // The text that ends in ZIP has the long component as its last directory; the other has it as
    // the name, after IN.
    EXPECT_EQ(directories.back(), text.ends_with("ZIP") ? directory : "IN");
    EXPECT_EQ(path.Name(), text.ends_with("ZIP") ? "FOO.ZIP" : directory);
    // Changes the path, so the name has to be checked before this call. The result must equal the
    // same text parsed with a closing backslash, which also makes the last component a directory.
    path.TakeNameAsDirectory();
    EXPECT_EQ(path.Key(), Parse(text + "\\")->Key());
  }
}

// Key tells root, directories and name apart; DirectoryKey leaves the name out. C:\A\X and C:\A\Y
// thus differ in the first and agree in the second. Where one component ends counts too: AB, C
// must not give the key of A, BC, though the letters run together are the same.
TEST_F(DosPathParse, KeysTellPathsApartAndSameOnesAlike) {
  struct KeyCase {
    const char* a;
    const char* b;
    bool samePath;
    bool sameDirectories;
  };
  const KeyCase cases[] = {
      {"C:\\IN\\..\\OUT\\FOO.ZIP", "c:/out//FOO.ZIP   ", false, false},  // the case as given
      {"C:\\IN\\..\\OUT\\FOO.ZIP", "c:/OUT//FOO.ZIP   ", true, true},
      {"C:\\AB\\C", "C:\\A\\BC", false, false},
      {"C:\\A\\B", "C:\\A\\B\\", false, false},  // a name in A, and the directory A\B itself
      {"C:\\A\\B\\", "C:\\A\\B\\.", true, true},
      {"C:\\A\\X", "C:\\A\\Y", false, true},
      {"C:\\A", "\\srv\\bbs\\A", false, false},  // another root, though the same host path
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b);
    const auto a = Parse(c.a);
    const auto b = Parse(c.b);
    // Both results are checked before either is read, since a refused text has no path to take a
    // key from.
    ASSERT_TRUE(a.has_value() && b.has_value());
    EXPECT_EQ(a->Key() == b->Key(), c.samePath);
    EXPECT_EQ(a->DirectoryKey() == b->DirectoryKey(), c.sameDirectories);
  }
}

// The name moves to the end of the directories and leaves an empty name behind, so C:\IN\OUT
// becomes the same path as C:\IN\OUT\.
TEST_F(DosPathParse, TakesTheNameAsTheLastDirectory) {
  auto file = Parse("C:\\IN\\OUT");
  auto directory = Parse("C:\\IN\\OUT\\");
  ASSERT_TRUE(file.has_value() && directory.has_value());
  file->TakeNameAsDirectory();
  EXPECT_EQ(file->Key(), directory->Key());
  EXPECT_EQ(file->Name(), "");
  // With an empty name the call changes nothing; an empty directory added here would make the keys
  // differ.
  directory->TakeNameAsDirectory();
  EXPECT_EQ(directory->Key(), file->Key());
}

// The environment belongs to the whole process, so the test unsets its variables at the end. Its
// checks are EXPECT, which carry on after a failure and let that clean-up run.
TEST(DriveMappings, AreTheEnvironmentsWhenRead) {
  ::setenv("KOVALIX_DRIVE_E", "/srv/e", 1);
  ::setenv("KOVALIX_DRIVE_F", "", 1);
  ::unsetenv("KOVALIX_DRIVE_G");
  // The table holds the values of this moment: E has a root, F is set but empty, and G is still
  // unset.
  const DriveMappings drives = DriveMappings::FromEnvironment();
  ::setenv("KOVALIX_DRIVE_G", "/srv/g", 1);
  EXPECT_EQ(drives.RootOf('e'), "/srv/e");
  EXPECT_EQ(drives.RootOf('E'), "/srv/e");
  EXPECT_EQ(drives.RootOf('F'), "");
  EXPECT_EQ(drives.RootOf('G'), "");  // set after the read
  // A drive with an empty root counts as unmapped, so its paths are refused.
  EXPECT_EQ(ParseDosPath("F:\\A", drives, Wildcards::NotFound).error(), DosError::InvalidDrive);
  ::unsetenv("KOVALIX_DRIVE_E");
  ::unsetenv("KOVALIX_DRIVE_F");
  ::unsetenv("KOVALIX_DRIVE_G");
}

// The length is given because a view made from the bare literal would itself stop at the NUL. The
// 15 bytes are 11 for C:\IN\A.ZIP, the NUL, the two of \B and the literal's closing NUL.
TEST_F(DosPathParse, EndsTheTextAtItsFirstNul) {
  const auto path = Parse(std::string_view("C:\\IN\\A.ZIP\0\\B", 15));
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->Name(), "A.ZIP");
}

TEST_F(DosPathParse, RefusesWhatNoDosNameHolds) {
  struct Refusal {
    const char* text;
    Wildcards wildcards;
    DosError error;
  };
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
    const auto path = Parse(r.text, r.wildcards);
    ASSERT_FALSE(path.has_value());
    EXPECT_EQ(path.error(), r.error);
  }
  // The same text is refused in the table under NotFound, so the mode alone decides here.
  EXPECT_TRUE(Parse("C:\\IN\\*.*", Wildcards::AllowedInName).has_value());
}

// The name alone decides, in either case, after any directory and with padding blanks. EMMXXXX0\A
// has the name A, and an extension makes another name.
TEST_F(DosPathParse, TellsTheExpandedMemoryDeviceByItsName) {
  EXPECT_TRUE(IsExpandedMemoryDevice(*Parse("EMMXXXX0")));
  EXPECT_TRUE(IsExpandedMemoryDevice(*Parse("C:\\IN\\emmxxxx0  ")));
  EXPECT_FALSE(IsExpandedMemoryDevice(*Parse("EMMXXXX0\\A")));
  EXPECT_FALSE(IsExpandedMemoryDevice(*Parse("EMMXXXX0.SYS")));
}

}  // namespace
}  // namespace kovalix
