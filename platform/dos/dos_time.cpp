// Packing and unpacking DOS stamps through the C library's local time, clamped to 1980 to 2107.
#include "platform/dos/dos_time.h"

#include <algorithm>
#include <cstdlib>

namespace kovalix {
namespace {

constexpr int kFirstYear = 1980;
constexpr int kLastYear = 2107;

[[nodiscard]] DosFileStamp Pack(int year, int month, int day, int hour, int minute, int second) {
  return DosFileStamp{
      static_cast<std::uint16_t>(hour << 11 | minute << 5 | second / 2),
      static_cast<std::uint16_t>((year - kFirstYear) << 9 | month << 5 | day),
  };
}

// The second a stamp keeps of a local time: a leap second (tm_sec 60) would not fit the five
// bits, and is kept as 58.
[[nodiscard]] int StampedSecond(const std::tm& local) { return std::min(local.tm_sec, 59) / 2 * 2; }

[[nodiscard]] bool InDosYears(const std::tm& local) {
  const int year = local.tm_year + 1900;
  return year >= kFirstYear && year <= kLastYear;
}

// The stamp of a local time in the years a stamp holds.
[[nodiscard]] DosFileStamp PackLocal(const std::tm& local) {
  return Pack(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, StampedSecond(local));
}

}  // namespace

void KeepLocalTimeZone() {
  if (std::getenv("TZ") == nullptr) ::setenv("TZ", ":/etc/localtime", 0);
  ::tzset();
}

DosFileStamp DosStampFromHostTime(std::time_t time) {
  std::tm local{};
  if (localtime_r(&time, &local) == nullptr) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  if (local.tm_year + 1900 < kFirstYear) return Pack(kFirstYear, 1, 1, 0, 0, 0);
  if (local.tm_year + 1900 > kLastYear) return Pack(kLastYear, 12, 31, 23, 59, 58);
  return PackLocal(local);
}

std::time_t HostTimeFromDosStamp(DosFileStamp stamp) {
  std::tm local{};
  local.tm_year = kFirstYear + (stamp.date >> 9) - 1900;
  local.tm_mon = ((stamp.date >> 5) & 0x0F) - 1;
  local.tm_mday = stamp.date & 0x1F;
  local.tm_hour = stamp.time >> 11;
  local.tm_min = (stamp.time >> 5) & 0x3F;
  local.tm_sec = (stamp.time & 0x1F) * 2;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

std::time_t HostTimeFromDosStamp(DosFileStamp stamp, std::time_t instant) {
  std::tm local{};
  // A clamped stamp is not the instant's own, though it packs the same.
  if (localtime_r(&instant, &local) != nullptr && InDosYears(local) && PackLocal(local) == stamp) {
    return instant - (local.tm_sec - StampedSecond(local));
  }
  return HostTimeFromDosStamp(stamp);
}

}  // namespace kovalix
