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
// mktime() carries them (a day 0 is the last day of the month before).
[[nodiscard]] std::time_t HostTimeFromDosStamp(DosFileStamp stamp);

}  // namespace kovalix
