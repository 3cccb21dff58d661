#pragma once

// File times between the host and DOS: a host time as a packed DOS stamp in local time, and back.

#include <ctime>

#include "platform/dos/dos_types.h"

namespace kovalix {

// Makes the local time zone be read once for the run. With TZ unset the C library looks at the
// system's zone file again at every conversion of a local time (once per stamp set); naming that
// same file in TZ gives the same zone and lets it keep what it read.
void KeepLocalTimeZone();

// A host time as a DOS stamp in local time, seconds rounded down to an even number. Times before
// 1980 read as 1 January 1980 00:00:00, times after 2107 as 31 December 2107 23:59:58, the
// limits of the packed form.
[[nodiscard]] DosFileStamp DosStampFromHostTime(std::time_t time);

// The host time of a DOS stamp read as local time. Fields out of their range carry over as
// mktime() carries them (a day 0 is the last day of the month before). In the hour that the
// change to winter time repeats, the local time names two instants, and which of them this gives
// depends on the conversions made before.
[[nodiscard]] std::time_t HostTimeFromDosStamp(DosFileStamp stamp);

// The same, for a stamp that may be the stamp of a known instant (a copy's stamp, taken from its
// source): where it is, the instant's own two-second step, in whichever hour it fell, so that a
// copy stamped in the repeated hour keeps its source's instant; otherwise as above.
[[nodiscard]] std::time_t HostTimeFromDosStamp(DosFileStamp stamp, std::time_t instant);

}  // namespace kovalix
