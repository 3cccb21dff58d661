// The facts query over the host: the time, date, attribute, size and name it writes, what it leaves
// alone, and find first and find next over one transfer area.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

#include "fileutil/file_presence.h"
#include "platform/dos/device_error.h"
#include "platform/host/services.h"
#include "tests/fileutil/facts_call.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/host_entries.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::FactsCall;
using testing::LocalTime;
using testing::TempDir;

// Makes real files in a temporary directory, looks them up through the host's DOS services and
// compares what comes back with literal values. The files have lower case names and are asked for
// in upper case, so a lookup that finds one has also matched across case. A test starts by
// preparing the entry, then makes a FactsCall with its marker values, and reads the outputs only
// once the result is known. The directory and the services are new for each test, so no search or
// handler carries over from another.
class FileFacts : public ::testing::Test {
 protected:
  // With UTC as local time the expected texts don't depend on the machine's zone, and no stamp
  // falls in an hour that a clock change skips or repeats.
  void SetUp() override { testing::UseUtcAsLocalTime(); }

  // The NUL appended here counts in the string's length, unlike the terminator std::string keeps
  // for itself.
  [[nodiscard]] std::string SearchPath(const std::string& name) const {
    return dir_.path().string() + "\\" + name + '\0';
  }

  TempDir dir_;
  HostDosServices host_;
};

// The templates are what the caller's buffers hold before the call, the texts what they must hold
// after it.
struct StampCase {
  LocalTime changed;
  const char* timeTemplate;
  const char* dateTemplate;
  const char* timeText;
  const char* dateText;
};

// Years are written with two digits, so 2000 gives 00 and 2107, the last year a DOS date can hold
// (1980 + 127), gives 07.
constexpr StampCase kStampCases[] = {
    {{1999, 12, 31, 23, 59, 58}, "HH:MM:SS", "MM-DD-YY", "23:59:58", "12-31-99"},
    {{2000, 1, 1, 0, 0, 0}, "HH:MM:SS", "MM-DD-YY", "00:00:00", "01-01-00"},
    {{2107, 6, 15, 12, 30, 0}, "HH:MM:SS", "MM-DD-YY", "12:30:00", "06-15-07"},
    // Two-second steps: an odd second reads as the even one below it.
    {{2024, 3, 5, 10, 15, 7}, "HH:MM:SS", "MM-DD-YY", "10:15:06", "03-05-24"},
    // Characters 3 and 6 are the caller's, whatever they hold.
    {{2001, 2, 3, 9, 5, 30}, "HH.MM.SS", "MM/DD/YY", "09.05.30", "02/03/01"},
};

TEST_F(FileFacts, TimeAndDateTexts) {
  for (const auto& c : kStampCases) {
    SCOPED_TRACE(c.timeText);
    testing::WriteFileBytes(dir_ / "stamped.txt", "x");
    // Stamped after the write, which would itself move the change time.
    testing::SetChangeTime(dir_ / "stamped.txt", c.changed);
    FactsCall call(host_.Services());
    call.timeText = c.timeTemplate;
    call.dateText = c.dateTemplate;
    call.FindFirst(SearchPath("STAMPED.TXT"));
    ASSERT_EQ(call.result, 0);
    EXPECT_EQ(call.timeText, c.timeText);
    EXPECT_EQ(call.dateText, c.dateText);
  }
}

TEST_F(FileFacts, OnlyTheNamedCharactersAreWritten) {
  testing::WriteFileBytes(dir_ / "stamped.txt", "x");
  testing::SetChangeTime(dir_ / "stamped.txt", {1999, 12, 31, 23, 59, 58});
  FactsCall call(host_.Services());
  call.timeText = "HH:MM:SS and more";
  call.dateText = "MM-DD-YY and more";
  call.FindFirst(SearchPath("STAMPED.TXT"));
  ASSERT_EQ(call.result, 0);
  EXPECT_EQ(call.timeText, "23:59:58 and more");
  EXPECT_EQ(call.dateText, "12-31-99 and more");
}

struct EntryCase {
  const char* name;
  std::int16_t attribute;
  std::int32_t size;
};

TEST_F(FileFacts, AttributeSizeAndName) {
  testing::WriteFileBytes(dir_ / "empty.txt", "");
  // More than 16 bits can hold: a size cut to its low word would read 34464.
  testing::WriteFileBytes(dir_ / "big.dat", std::string(100'000, 'b'));
  testing::WriteFileBytes(dir_ / "locked.txt", "123");
  testing::MakeReadOnly(dir_ / "locked.txt");
  // The longest 8.3 name: 12 characters and the NUL fill the 13-byte field exactly.
  testing::WriteFileBytes(dir_ / "abcdefgh.txt", "12345");
  std::filesystem::create_directory(dir_ / "subdir");
  // The attributes are sums of DOS bits: 32 archive, 16 directory, 1 read-only, so the locked file
  // gives 32 + 1 = 33.
  const EntryCase cases[] = {
      {"EMPTY.TXT", 32, 0},
      {"BIG.DAT", 32, 100'000},
      {"LOCKED.TXT", 33, 3},
      {"ABCDEFGH.TXT", 32, 5},
      {"SUBDIR", 16, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FactsCall call(host_.Services());
    call.FindFirst(SearchPath(c.name));
    ASSERT_EQ(call.result, 0);
    EXPECT_EQ(call.attribute, c.attribute);
    EXPECT_EQ(call.size, c.size);
    EXPECT_EQ(call.Name(), c.name);
    // Index 13 is the fourteenth character, just past the name field, and must still hold its
    // marker.
    EXPECT_EQ(call.nameBuffer.substr(13), "#");
  }
}

TEST_F(FileFacts, HiddenFileGivesItsAttribute) {
  testing::WriteFileBytes(dir_ / "secret.txt", "x");
  // 0x22 is archive 32 plus hidden 2, the 34 expected below.
  if (!testing::SetDosAttributes(dir_ / "secret.txt", "0x22")) GTEST_SKIP() << "no user extended attributes";
  FactsCall call(host_.Services());
  call.FindFirst(SearchPath("SECRET.TXT"));
  ASSERT_EQ(call.result, 0);
  EXPECT_EQ(call.attribute, 34);
}

TEST_F(FileFacts, NoMatchTouchesNothing) {
  // One call object serves both lookups, so the check at the end covers both failures: 256 + 2 for
  // a missing file, 256 + 3 for a missing directory.
  FactsCall call(host_.Services());
  call.FindFirst(SearchPath("NOSUCH.TXT"));
  EXPECT_EQ(call.result, 258);
  call.FindFirst(SearchPath("NODIR\\NOSUCH.TXT"));
  EXPECT_EQ(call.result, 259);
  EXPECT_TRUE(call.Untouched());
}

std::uint8_t SomeHandler(std::uint16_t) { return kDeviceErrorAnswerFail; }

TEST_F(FileFacts, OtherSelectorsAreRefusedWithoutASearch) {
  // The file exists, so a search would succeed and overwrite the markers; only a refusal leaves
  // them.
  testing::WriteFileBytes(dir_ / "report.txt", "x");
  testing::FaultyDosServices counting(host_.Services());
  host_.deviceErrors.SetHandler(SomeHandler);
  for (const std::int16_t selector : {0, 3, -1}) {
    SCOPED_TRACE(selector);
    FactsCall call(counting.Services());
    call.Run(selector, SearchPath("REPORT.TXT"));
    EXPECT_EQ(call.result, 511);
    EXPECT_TRUE(call.Untouched());
    EXPECT_EQ(host_.deviceErrors.Handler(), &SomeHandler);
  }
  // The counts run over all three selectors, as the loop shares one counting wrapper.
  EXPECT_EQ(counting.CallCount(testing::DosCall::FindFirst), 0);
  EXPECT_EQ(counting.CallCount(testing::DosCall::FindNext), 0);
}

TEST_F(FileFacts, FindNextGivesEachMatchOnceThenFails) {
  for (const char* name : {"one.txt", "two.txt", "three.txt"}) testing::WriteFileBytes(dir_ / name, name);
  FactsCall call(host_.Services());
  // A set, because the order in which a directory gives its entries isn't fixed; a failed insert
  // shows a name given twice.
  std::set<std::string> seen;
  call.FindFirst(SearchPath("*.TXT"));
  while (call.result == 0) {
    EXPECT_TRUE(seen.insert(call.Name()).second) << call.Name();
    call.FindNext();
  }
  // 18 is the DOS error for no more files.
  EXPECT_EQ(call.result, 256 + 18);
  EXPECT_EQ(seen, (std::set<std::string>{"ONE.TXT", "TWO.TXT", "THREE.TXT"}));
}

// A find next continues the search of the current transfer area, which a presence test in between
// has switched to its own record; the outputs still come from the facts query's record.
TEST_F(FileFacts, FindNextContinuesTheSearchOfTheCurrentTransferArea) {
  std::filesystem::create_directory(dir_ / "one");
  std::filesystem::create_directory(dir_ / "two");
  testing::WriteFileBytes(dir_ / "one/only.txt", "x");
  testing::WriteFileBytes(dir_ / "two/first.txt", "x");
  // Two files here, one in the other directory: the presence test takes one match and the find
  // next still has another, giving 0. Continuing in ONE would have run out and given 256 + 18.
  testing::WriteFileBytes(dir_ / "two/second.txt", "x");

  FactsCall call(host_.Services());
  call.FindFirst(SearchPath("ONE\\*.TXT"));
  ASSERT_EQ(call.result, 0);
  UtilityResult presence = -1;
  TestFilePresence(host_.Services(), SearchPath("TWO\\*.TXT"), presence);
  ASSERT_EQ(presence, 0);
  call.FindNext();
  EXPECT_EQ(call.result, 0);
  // Still the name from the find first, since the new match went into the other record.
  EXPECT_EQ(call.Name(), "ONLY.TXT");
}

TEST_F(FileFacts, FindNextWithoutFindFirstFails) {
  FactsCall call(host_.Services());
  call.FindNext();
  // Any failure will do; the exact code is left open.
  EXPECT_NE(call.result, 0);
  EXPECT_TRUE(call.Untouched());
}

}  // namespace
}  // namespace kovalix
