// Host times as DOS file stamps and back: a table of times clamped to the DOS range, seconds down
// to an even number.
#include "platform/dos/dos_time.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/host_entries.h"

namespace kovalix {
namespace {

class DosTime : public ::testing::Test {
 protected:
  void SetUp() override { testing::UseUtcAsLocalTime(); }
};

[[nodiscard]] constexpr DosFileStamp Stamp(int year, int month, int day, int hour, int minute, int second) {
  return DosFileStamp{static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2),
                      static_cast<std::uint16_t>((year - 1980) << 9 | month << 5 | day)};
}

struct TimeCase {
  std::time_t hostTime;  // seconds since 1970, UTC
  DosFileStamp stamp;
};

constexpr TimeCase kTimeCases[] = {
    {0, Stamp(1980, 1, 1, 0, 0, 0)},                       // 1970: before the first DOS date
    {315532799, Stamp(1980, 1, 1, 0, 0, 0)},               // 1979-12-31 23:59:59
    {315532800, Stamp(1980, 1, 1, 0, 0, 0)},               // 1980-01-01 00:00:00
    {946684799, Stamp(1999, 12, 31, 23, 59, 58)},          // seconds go down to an even number
    {946684800, Stamp(2000, 1, 1, 0, 0, 0)},
    {1700044507, Stamp(2023, 11, 15, 10, 35, 6)},          // 10:35:07 keeps second field 3
    {4354819199, Stamp(2107, 12, 31, 23, 59, 58)},         // the last DOS second
    {4354819200, Stamp(2107, 12, 31, 23, 59, 58)},         // 2108: after the last DOS date
    {32503680000, Stamp(2107, 12, 31, 23, 59, 58)},        // year 3000
};

TEST_F(DosTime, PacksHostTimesAndClampsThemToTheDosRange) {
  for (const TimeCase& c : kTimeCases) {
    SCOPED_TRACE(c.hostTime);
    EXPECT_EQ(DosStampFromHostTime(c.hostTime), c.stamp);
  }
}

TEST_F(DosTime, ReadsAStampBackAsLocalTime) {
  EXPECT_EQ(HostTimeFromDosStamp(Stamp(1999, 12, 31, 23, 59, 58)), 946684798);
  EXPECT_EQ(HostTimeFromDosStamp(Stamp(2107, 12, 31, 23, 59, 58)), 4354819198);
  testing::UseTimeZone("EST5");
  EXPECT_EQ(HostTimeFromDosStamp(Stamp(2000, 1, 1, 0, 0, 0)), 946684800 + 5 * 3600);
  EXPECT_EQ(DosStampFromHostTime(946684800 + 5 * 3600), Stamp(2000, 1, 1, 0, 0, 0));
}

// A stamp read next to an instant gives that instant's own two-second step where the stamp is the
// instant's, in either pass of the hour that repeats; otherwise, as a clamped stamp is, the stamp's
// local time.
TEST_F(DosTime, ReadsAStampNextToItsInstantAsThatInstant) {
  testing::UseTimeZone("CET-1CEST,M3.5.0,M10.5.0/3");
  constexpr std::time_t kSummerTime = 1792888200;  // 2026-10-25 00:30 UTC, 02:30 summer time
  constexpr std::time_t kWinterTime = kSummerTime + 3600;  // 02:30 again, in winter time
  const DosFileStamp repeated = Stamp(2026, 10, 25, 2, 30, 0);
  struct NearCase {
    DosFileStamp stamp;
    std::time_t instant;
    std::time_t read;
  };
  const NearCase cases[] = {
      {repeated, kSummerTime, kSummerTime},
      {repeated, kWinterTime + 1, kWinterTime},
      {repeated, kSummerTime + 7200, HostTimeFromDosStamp(repeated)},           // not that instant's stamp
      {Stamp(1980, 1, 1, 0, 0, 0), 0, HostTimeFromDosStamp(Stamp(1980, 1, 1, 0, 0, 0))},  // clamped
  };
  for (const NearCase& c : cases) {
    SCOPED_TRACE(c.instant);
    EXPECT_EQ(HostTimeFromDosStamp(c.stamp, c.instant), c.read);
  }
}

}  // namespace
}  // namespace kovalix
