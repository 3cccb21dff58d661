// Import runs in process with faults a real host cannot produce on demand.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "driver/text_files.h"
#include "platform/host_dos_services.h"
#include "tests/support/console_recorder.h"
#include "tests/support/console_texts.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/import_tree.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::DosCall;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using testing::WritingReport;

// An import tree whose master directory file lies on a disk that is full from the start; the run
// goes in process and its console is recorded.
class ImportFaults : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }
  std::string master() const { return tree_.master.string(); }
  fs::path root_path() const { return tree_.root.path(); }

  // Runs an import with the master directory file holding these bytes and taking no more.
  void ImportWithFullMaster(const std::string& masterBytes) {
    WriteFileBytes(master(), masterBytes);
    faulty_.LimitWrittenBytes(0, master());
    ImportThrough(faulty_.Services());
  }

  void ImportThrough(const DosServices& services) { console_ = tree_.RunInProcess(services); }

  // What the run wrote after the banner.
  std::string ConsoleAfterBanner() const {
    return console_.substr(console_.find(testing::kBanner) + testing::kBanner.size());
  }

  HostDosServices host_;
  testing::FaultyDosServices faulty_{host_.Services()};

 private:
  testing::ImportTree tree_;
  std::string console_;
};

TEST_F(ImportFaults, ADiskThatFillsWhileARecordIsWrittenEndsTheRunOnItsMovingLine) {
  std::string listing;
  for (char c = '1'; c <= '8'; ++c) {
    WriteFileBytes(in() / (std::string("F") + c + ".ZIP"), "data");
    listing += std::string("F") + c + ".ZIP       FILE " + c + "\r\n";
  }
  WriteFileBytes(in() / "FILES.BBS", listing);

  ImportWithFullMaster("");

  // Records are 82 bytes: the 512-byte buffer first goes to the disk while the seventh is written.
  std::string moved;
  for (char c = '1'; c <= '6'; ++c) moved += std::string("Moving: F") + c + ".ZIP      , Errased.\r\n";
  EXPECT_EQ(ConsoleAfterBanner(), moved + "Moving: F7.ZIP      " + WritingReport(61) + "[CURSOR 25,1]");
  EXPECT_TRUE(fs::exists(in() / "F7.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// One record stays in the buffer until the rewrite closes the master file; the source is gone by
// then, and FILES.BBS keeps its line.
TEST_F(ImportFaults, RecordsThatDoNotFitWhenTheRewriteClosesTheMasterFileEndTheRun) {
  WriteFileBytes(in() / "ONE.ZIP", "data");
  const std::string listing = "ONE.ZIP      ONLY FILE\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);

  ImportWithFullMaster("OLD\r\n");
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: ONE.ZIP     , Errased.\r\n" + WritingReport(61) + "[CURSOR 25,1]");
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

  ImportWithFullMaster("OLD\r\n");
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: RO.ZIP      , Errased.\r\n" + WritingReport(75) + "[CURSOR 25,1]" +
                                      testing::StandardErrorReport("Disk full", "file write"));
  EXPECT_EQ(ReadFileBytes(master()), "OLD\r\n");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// An uploader that renames its finished file over a listed name while the run copies the file of
// that name: once the copy has created its destination, the source it holds open is no longer the
// file at its path.
class UploadDuringTheCopy : public testing::ForwardingFiles {
 public:
  UploadDuringTheCopy(FileServices& target, fs::path upload, fs::path listedFile)
      : ForwardingFiles(target), upload_(std::move(upload)), listedFile_(std::move(listedFile)) {}

  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override {
    auto handle = ForwardingFiles::CreateFile(path, attribute);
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
  UploadDuringTheCopy uploader(host_.files, root_path() / "upload.tmp", in() / "NEW.ZIP");

  ImportThrough(testing::WithFiles(host_.Services(), uploader));
  EXPECT_EQ(ConsoleAfterBanner(), "[CURSOR 1,1]\aCould Not Copy NEW.ZIP     , File Not Moved!"
                                  "Moving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "the newer upload");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), "NEW.ZIP      REPLACED DURING THE COPY\r\n");
}

}  // namespace
}  // namespace kovalix
