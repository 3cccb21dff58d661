/*
 * Holds the expected bytes of two fixed console texts, with CR LF line ends, for tests to compare
 * with the program's output.
 */
#pragma once

#include <string>

namespace kovalix::testing {

// The start-up's console texts, as a redirected run writes them.
inline const std::string kBanner =
    "Kovalix  Version 1.2\r\n"
    "Copyright (C) 2026 The Kovalix developers\r\n"
    "Distributed under the MIT License\r\n\r\n"
    "Import Opus/Fido Files.Bbs Listing Into A RBBS System Master.Dir Type File\r\n\r\n";

// The leading BEL is part of the comparison, so a missing beep fails it.
inline const std::string kUsage =
    "\a"
    "Command Line Blank!  I Can't Read Your Mind.....\r\n\r\n"
    "Use Format Of:  KOVALIX INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\r\n"
    "Example:        KOVALIX C:\\TICTEMP C:\\FILE C:\\MSTRDIR\\MASTER.DIR 46 004\r\n\r\n\r\n";

}  // namespace kovalix::testing
