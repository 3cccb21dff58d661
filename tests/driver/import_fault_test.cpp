// Import runs in process with faults a real host cannot produce on demand.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "driver/run_import.h"
#include "driver/text_files.h"
#include "tests/driver/console_recorder.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::DosCall;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

TEST(ImportFaults, ADiskThatFillsWhileARecordIsWrittenEndsTheRunOnItsMovingLine) {
  testing::TempDir root;
  fs::create_directory(root.path() / "in");
  fs::create_directory(root.path() / "out");
  std::string listing;
  for (char c = '1'; c <= '8'; ++c) {
    WriteFileBytes(root.path() / "in" / (std::string("F") + c + ".ZIP"), "data");
    listing += std::string("F") + c + ".ZIP       FILE " + c + "\r\n";
  }
  WriteFileBytes(root.path() / "in" / "FILES.BBS", listing);
  const std::string master = root / "MASTER.DIR";
  WriteFileBytes(master, "");

  testing::FaultyDosServices faulty(Dos());
  faulty.LimitWrittenBytes(0, master);
  UseDosServices(&faulty);
  testing::ConsoleRecorder console;
  const int exitCode = RunImport(root / "in" + " " + root / "out" + " " + master + " 46 004");
  UseDosServices(nullptr);

  // Records are 82 bytes: the 512-byte buffer first goes to the disk while the seventh is written.
  std::string moved;
  for (char c = '1'; c <= '6'; ++c) moved += std::string("Moving: F") + c + ".ZIP      , Errased.\r\n";
  EXPECT_EQ(exitCode, 0);
  const std::string afterBanner = console.log.substr(console.log.find("Type File\r\n\r\n") + 13);
  EXPECT_EQ(afterBanner, moved + "Moving: F7.ZIP      Oops, Catastrophic Error!  Error # 61\r\n"
                                 "  In Writing To Master.Dir File.\r\n  Program Aborted.\r\n[CURSOR 25,1]");
  EXPECT_TRUE(fs::exists(root.path() / "in" / "F7.ZIP"));
  EXPECT_EQ(ReadFileBytes(root.path() / "in" / "FILES.BBS"), listing);
}

// The delete of a read-only source ends the run through the writing report; then the records
// still buffered do not fit on the disk as the run's end closes the master file.
TEST(ImportFaults, AFailureWhileTheEndClosesFilesGetsTheStandardErrorReport) {
  testing::TempDir root;
  fs::create_directory(root.path() / "in");
  fs::create_directory(root.path() / "out");
  WriteFileBytes(root.path() / "in" / "RO.ZIP", "data");
  fs::permissions(root.path() / "in" / "RO.ZIP", fs::perms::owner_read);
  const std::string listing = "RO.ZIP       READ ONLY\r\n";
  WriteFileBytes(root.path() / "in" / "FILES.BBS", listing);
  const std::string master = root / "MASTER.DIR";
  WriteFileBytes(master, "OLD\r\n");

  testing::FaultyDosServices faulty(Dos());
  faulty.LimitWrittenBytes(0, master);
  UseDosServices(&faulty);
  testing::ConsoleRecorder console;
  const int exitCode = RunImport(root / "in" + " " + root / "out" + " " + master + " 46 004");
  // Nothing is left open for a second round of closing.
  const int closes = faulty.CallCount(DosCall::CloseFile);
  CloseEveryFile();
  EXPECT_EQ(faulty.CallCount(DosCall::CloseFile), closes);
  UseDosServices(nullptr);

  EXPECT_EQ(exitCode, 0);
  const std::string afterBanner = console.log.substr(console.log.find("Type File\r\n\r\n") + 13);
  EXPECT_EQ(afterBanner, "Moving: RO.ZIP      , Errased.\r\n"
                         "Oops, Catastrophic Error!  Error # 75\r\n  In Writing To Master.Dir File.\r\n"
                         "  Program Aborted.\r\n[CURSOR 25,1]"
                         "\r\nDisk full in file write\r\n");
  EXPECT_EQ(ReadFileBytes(master), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(root.path() / "in" / "FILES.BBS"), listing);
}

}  // namespace
}  // namespace kovalix
