#pragma once

// The program's fixed texts: what the console shows, as a redirected run writes it, and the
// lines of the master directory file. Tests build them here and nowhere else.

#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kovalix::testing {

inline const std::string kBanner =
    "Kovalix  Version 1.2\r\n"
    "Copyright (C) 2026 The Kovalix developers\r\n"
    "Distributed under the MIT License\r\n\r\n"
    "Import Opus/Fido Files.Bbs Listing Into A RBBS System Master.Dir Type File\r\n\r\n";

inline const std::string kUsage =
    "\a"
    "Command Line Blank!  I Can't Read Your Mind.....\r\n\r\n"
    "Use Format Of:  KOVALIX INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\r\n"
    "Example:        KOVALIX C:\\TICTEMP C:\\FILE C:\\MSTRDIR\\MASTER.DIR 46 004\r\n\r\n\r\n";

// The three lines of a fatal report, which end a run through the reading or the writing report.
[[nodiscard]] inline std::string ReadingReport(int errorNumber) {
  return "Oops, Catastrophic Error!  Error # " + std::to_string(errorNumber) +
         "\r\n  In Reading The Files.Bbs File.\r\n  Program Aborted.\r\n";
}
[[nodiscard]] inline std::string WritingReport(int errorNumber) {
  return "Oops, Catastrophic Error!  Error # " + std::to_string(errorNumber) +
         "\r\n  In Writing To Master.Dir File.\r\n  Program Aborted.\r\n";
}

// The run, which must have ended with 0 and written the banner first, with its standard output
// after the banner.
[[nodiscard]] inline ProgramRun AfterBanner(ProgramRun run) {
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.standardOutput.substr(0, kBanner.size()), kBanner);
  run.standardOutput.erase(0, kBanner.size());
  return run;
}

// The standard error report of a run error with its text and the words of its step.
[[nodiscard]] inline std::string StandardErrorReport(const std::string& text, const std::string& step) {
  return "\r\n" + text + " in " + step + "\r\n";
}

// A master directory record as a run writes it today: the name field, two blanks, the size in
// its columns (7, or more for "%" and every digit), two blanks, today's date, two blanks, then
// what stands from the description's column up to the file area (the description and the blanks
// after it, or a line end and 77 blanks), the file area, CR LF.
[[nodiscard]] inline std::string MasterRecord(std::string_view nameField, std::string_view sizeColumns,
                                              std::string_view upToFileArea, std::string_view fileArea = "004") {
  return std::string(nameField) + "  " + std::string(sizeColumns) + "  " + Today() + "  " + std::string(upToFileArea) +
         std::string(fileArea) + "\r\n";
}

}  // namespace kovalix::testing
