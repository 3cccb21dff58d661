// Import runs in process with faults a real host cannot produce on demand.
#include <filesystem>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "driver/run_import.h"
#include "platform/forwarding_dos_services.h"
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

// An input and an output directory and a master directory file on a disk that is full from
// the start; the run's console is recorded.
class ImportFaults : public ::testing::Test {
 protected:
  ImportFaults() {
    fs::create_directory(in());
    fs::create_directory(root_.path() / "out");
  }
  ~ImportFaults() override { UseDosServices(nullptr); }

  fs::path in() const { return root_.path() / "in"; }
  fs::path out() const { return root_.path() / "out"; }
  std::string master() const { return root_ / "MASTER.DIR"; }
  fs::path root_path() const { return root_.path(); }

  // Runs an import with the master directory file holding these bytes and taking no more.
  int ImportWithFullMaster(const std::string& masterBytes) {
    WriteFileBytes(master(), masterBytes);
    faulty_.LimitWrittenBytes(0, master());
    return ImportThrough(faulty_);
  }

  int ImportThrough(DosServices& services) {
    UseDosServices(&services);
    console_.emplace();
    return RunImport(root_ / "in" + " " + root_ / "out" + " " + master() + " 46 004");
  }

  // What the run wrote after the banner.
  std::string ConsoleAfterBanner() const {
    const std::string& log = console_->log;
    return log.substr(log.find("Type File\r\n\r\n") + 13);
  }

  testing::FaultyDosServices faulty_{Dos()};

 private:
  testing::TempDir root_;
  std::optional<testing::ConsoleRecorder> console_;
};

TEST_F(ImportFaults, ADiskThatFillsWhileARecordIsWrittenEndsTheRunOnItsMovingLine) {
  std::string listing;
  for (char c = '1'; c <= '8'; ++c) {
    WriteFileBytes(in() / (std::string("F") + c + ".ZIP"), "data");
    listing += std::string("F") + c + ".ZIP       FILE " + c + "\r\n";
  }
  WriteFileBytes(in() / "FILES.BBS", listing);

  EXPECT_EQ(ImportWithFullMaster(""), 0);

  // Records are 82 bytes: the 512-byte buffer first goes to the disk while the seventh is written.
  std::string moved;
  for (char c = '1'; c <= '6'; ++c) moved += std::string("Moving: F") + c + ".ZIP      , Errased.\r\n";
  EXPECT_EQ(ConsoleAfterBanner(), moved + "Moving: F7.ZIP      Oops, Catastrophic Error!  Error # 61\r\n"
                                          "  In Writing To Master.Dir File.\r\n  Program Aborted.\r\n[CURSOR 25,1]");
  EXPECT_TRUE(fs::exists(in() / "F7.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// One record stays in the buffer until the rewrite closes the master file; the source is gone by
// then, and FILES.BBS keeps its line.
TEST_F(ImportFaults, RecordsThatDoNotFitWhenTheRewriteClosesTheMasterFileEndTheRun) {
  WriteFileBytes(in() / "ONE.ZIP", "data");
  const std::string listing = "ONE.ZIP      ONLY FILE\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);

  EXPECT_EQ(ImportWithFullMaster("OLD\r\n"), 0);
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: ONE.ZIP     , Errased.\r\n"
                                  "Oops, Catastrophic Error!  Error # 61\r\n  In Writing To Master.Dir File.\r\n"
                                  "  Program Aborted.\r\n[CURSOR 25,1]");
  EXPECT_FALSE(fs::exists(in() / "ONE.ZIP"));
  EXPECT_EQ(ReadFileBytes(out() / "ONE.ZIP"), "data");
  EXPECT_EQ(ReadFileBytes(master()), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// The delete of a read-only source ends the run through the writing report; then the records
// still buffered do not fit on the disk as the run's end closes the master file.
TEST_F(ImportFaults, AFailureWhileTheEndClosesFilesGetsTheStandardErrorReport) {
  WriteFileBytes(in() / "RO.ZIP", "data");
  fs::permissions(in() / "RO.ZIP", fs::perms::owner_read);
  const std::string listing = "RO.ZIP       READ ONLY\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);

  EXPECT_EQ(ImportWithFullMaster("OLD\r\n"), 0);
  // Nothing is left open for a second round of closing.
  const int closes = faulty_.CallCount(DosCall::CloseFile);
  CloseEveryFile();
  EXPECT_EQ(faulty_.CallCount(DosCall::CloseFile), closes);

  EXPECT_EQ(ConsoleAfterBanner(), "Moving: RO.ZIP      , Errased.\r\n"
                                  "Oops, Catastrophic Error!  Error # 75\r\n  In Writing To Master.Dir File.\r\n"
                                  "  Program Aborted.\r\n[CURSOR 25,1]"
                                  "\r\nDisk full in file write\r\n");
  EXPECT_EQ(ReadFileBytes(master()), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// An uploader that renames its finished file over a listed name while the run copies the file of
// that name: once the copy has created its destination, the source it holds open is no longer the
// file at its path.
class UploadDuringTheCopy : public ForwardingDosServices {
 public:
  UploadDuringTheCopy(DosServices& target, fs::path upload, fs::path listedFile)
      : ForwardingDosServices(target), upload_(std::move(upload)), listedFile_(std::move(listedFile)) {}

  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override {
    auto handle = ForwardingDosServices::CreateFile(path, attribute);
    if (path.find("/OUT\\") != std::string_view::npos && fs::exists(upload_)) fs::rename(upload_, listedFile_);
    return handle;
  }

 private:
  fs::path upload_;
  fs::path listedFile_;
};

TEST_F(ImportFaults, AFileRenamedOverTheSourceDuringItsCopyIsNeitherDeletedNorUnlisted) {
  WriteFileBytes(in() / "NEW.ZIP", "the version being copied");
  WriteFileBytes(in() / "NEXT.ZIP", "next");
  const std::string listing = "NEW.ZIP      REPLACED DURING THE COPY\r\nNEXT.ZIP     MOVED AS EVER\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);
  WriteFileBytes(root_path() / "upload.tmp", "the newer upload");
  UploadDuringTheCopy uploader(Dos(), root_path() / "upload.tmp", in() / "NEW.ZIP");

  EXPECT_EQ(ImportThrough(uploader), 0);
  EXPECT_EQ(ConsoleAfterBanner(), "[CURSOR 1,1]\aCould Not Copy NEW.ZIP     , File Not Moved!"
                                  "Moving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "the newer upload");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), "NEW.ZIP      REPLACED DURING THE COPY\r\n");
}

}  // namespace
}  // namespace kovalix
