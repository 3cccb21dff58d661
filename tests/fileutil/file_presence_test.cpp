// The presence test over the host: what counts as a match, as DOS matched names and wildcards, and
// the result for a missing name and for a missing directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "fileutil/file_presence.h"
#include "platform/host/services.h"
#include "tests/support/host_entries.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::TempDir;

struct PresenceCase {
  const char* name;
  UtilityResult result;
};

class FilePresence : public ::testing::Test {
 protected:
  // The path as the survey hands it over: directory, backslash, name, NUL.
  [[nodiscard]] std::string SearchPath(const std::string& name) const {
    return dir_.path().string() + "\\" + name + '\0';
  }
  [[nodiscard]] UtilityResult Test(const std::string& name) {
    UtilityResult result = -1;
    TestFilePresence(host_.Services(), SearchPath(name), result);
    return result;
  }
  void Expect(std::initializer_list<PresenceCase> cases) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.name);
      EXPECT_EQ(Test(c.name), c.result);
    }
  }

  TempDir dir_;
  HostDosServices host_;
};

TEST_F(FilePresence, EveryKindOfEntryCounts) {
  testing::WriteFileBytes(dir_ / "plain.txt", "x");
  testing::WriteFileBytes(dir_ / "locked.txt", "x");
  testing::MakeReadOnly(dir_ / "locked.txt");
  std::filesystem::create_directory(dir_ / "subdir");
  testing::WriteFileBytes(dir_ / "secret.txt", "x");
  testing::WriteFileBytes(dir_ / "system.sys", "x");
  if (!testing::SetDosAttributes(dir_ / "secret.txt", "0x22") ||
      !testing::SetDosAttributes(dir_ / "system.sys", std::string("0x24\0", 5))) {
    GTEST_SKIP() << "no user extended attributes on this file system";
  }
  Expect({{"PLAIN.TXT", 0}, {"LOCKED.TXT", 0}, {"SUBDIR", 0}, {"SECRET.TXT", 0}, {"SYSTEM.SYS", 0}});
}

// Host names are lower case here; the listing's names are upper case and blank-padded.
TEST_F(FilePresence, MatchesNamesAndWildcardsAsDosDoes) {
  testing::WriteFileBytes(dir_ / "readme", "x");
  testing::WriteFileBytes(dir_ / "report.txt", "x");
  testing::WriteFileBytes(dir_ / "longnamed.txt", "x");
  Expect({
      {"REPORT.TXT", 0},
      {"report.txt", 0},
      {"REPORT.TXT  ", 0},
      {"*.*", 0},
      {"*", 0},       // README has no extension
      {"REP*", 258},  // REPORT.TXT has one
      {"REPORT.TX?", 0},
      {"REPORT?.TXT", 0},  // "?" matches the padding of a shorter name
      {"README?", 0},
      {"REPORT", 258},
      // A 9-character base is no 8.3 name: found by its whole name, never through a wildcard.
      {"LONGNAMED.TXT", 0},
      {"LONGNAME?.TXT", 258},
      {"LONG*.TXT", 258},
  });
}

TEST_F(FilePresence, TellsAMissingNameFromAMissingDirectory) {
  testing::WriteFileBytes(dir_ / "report.txt", "x");
  Expect({{"NOSUCH.TXT", 258}, {"NOSUCH.*", 258}, {"NODIR\\REPORT.TXT", 259}});
}

TEST_F(FilePresence, ReadsThePathOnlyUpToItsNul) {
  testing::WriteFileBytes(dir_ / "report.txt", "x");
  UtilityResult result = -1;
  TestFilePresence(host_.Services(), SearchPath("REPORT.TXT") + "GARBAGE", result);
  EXPECT_EQ(result, 0);
}

}  // namespace
}  // namespace kovalix
