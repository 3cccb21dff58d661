// Import runs in process with faults a real host cannot produce on demand.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/services.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/import_tree.h"
#include "tests/support/stepped_clock.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::DosCall;
using testing::ReadFileBytes;
using testing::WriteFileBytes;
using testing::WritingReport;

// The import tree, run in process through the fault seam (or services of a test's own), its
// console recorded.
class ImportFaults : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }
  std::string master() const { return tree_.master.string(); }
  fs::path root_path() const { return tree_.root.path(); }

  // Runs an import with the master directory file holding these bytes and the disk taking this
  // many more.
  void ImportWithMasterRoom(const std::string& masterBytes, std::uint64_t room) {
    WriteFileBytes(master(), masterBytes);
    faulty_.LimitWrittenBytes(room, master());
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

// The record that does not fit is taken off the file again, so the master directory file ends
// with the last whole record, and its source stays.
TEST_F(ImportFaults, ARecordThatDoesNotFitIsCutBackOffAndEndsTheRunOnItsMovingLine) {
  struct Case {
    const char* what;
    std::string masterBefore;
    std::uint64_t room;  // bytes the master directory file's disk still takes
    std::string moved;   // the console lines of the entries moved before the one that fails
    std::string masterAfter;
    const char* failing;  // the file whose record does not fit
  };
  const std::string record1 = testing::MasterRecord("F1.ZIP      ", "      4", "FILE 1" + std::string(38, ' '));
  const Case cases[] = {
      {"no room at all", "OLD\r\n", 0, "", "OLD\r\n", "F1.ZIP"},
      {"room for one record and a part of the next", "", 100, "Moving: F1.ZIP      , Errased.\r\n", record1, "F2.ZIP"},
  };
  const std::string listing = "F1.ZIP       FILE 1\r\nF2.ZIP       FILE 2\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(out());
    fs::create_directory(out());
    // New files, not the old ones rewritten: the host still holds the lease the run before took
    // on the source it did not delete, which keeps writers of that file waiting.
    fs::remove(in() / "F1.ZIP");
    WriteFileBytes(in() / "F1.ZIP", "data");
    WriteFileBytes(in() / "F2.ZIP", "data");
    WriteFileBytes(in() / "FILES.BBS", listing);
    ImportWithMasterRoom(c.masterBefore, c.room);
    EXPECT_EQ(ConsoleAfterBanner(), c.moved + "Moving: " + c.failing + "      " + WritingReport(61) + "[CURSOR 25,1]");
    EXPECT_EQ(ReadFileBytes(master()), c.masterAfter);
    EXPECT_TRUE(fs::exists(in() / c.failing));
    EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
  }
}

// Files whose closes all fail once a source has been deleted, or refused.
class ClosesFailAfterADelete : public testing::ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path, const FileSnapshot& snapshot) override {
    deleteTried_ = true;
    return ForwardingFiles::DeleteUnchangedFile(path, snapshot);
  }
  DosStatus CloseFile(FileHandle handle) override {
    const auto closed = ForwardingFiles::CloseFile(handle);
    if (deleteTried_) return std::unexpected(DosError::AccessDenied);
    return closed;
  }

 private:
  bool deleteTried_ = false;
};

// The delete of a read-only source ends the run through the writing report; then closing the
// open files fails as the run's end closes them.
TEST_F(ImportFaults, AFailureWhileTheEndClosesFilesGetsTheStandardErrorReport) {
  WriteFileBytes(in() / "RO.ZIP", "data");
  fs::permissions(in() / "RO.ZIP", fs::perms::owner_read);
  const std::string listing = "RO.ZIP       READ ONLY\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);
  ClosesFailAfterADelete files(host_.files);

  ImportThrough(testing::WithFiles(host_.Services(), files));
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: RO.ZIP      , Errased.\r\n" + WritingReport(75) + "[CURSOR 25,1]" +
                                      testing::StandardErrorReport("Path/File access error", "file close"));
  EXPECT_TRUE(fs::exists(in() / "RO.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
}

// An uploader that renames its finished file over a listed name while the run copies the file of
// that name: once the copy has created its destination, the source it holds open is no longer the
// file at its path.
class UploadDuringTheCopy : public testing::ForwardingFiles {
 public:
  UploadDuringTheCopy(FileServices& target, fs::path upload, fs::path listedFile)
      : ForwardingFiles(target), upload_(std::move(upload)), listedFile_(std::move(listedFile)) {}

  DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) override {
    auto handle = ForwardingFiles::CreateCopyDestination(path, source);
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

// An uploader that renames its finished file over a listed name just before the run deletes the
// file it has copied from that name.
class UploadBeforeTheDelete : public testing::ForwardingFiles {
 public:
  UploadBeforeTheDelete(FileServices& target, fs::path upload, fs::path listedFile)
      : ForwardingFiles(target), upload_(std::move(upload)), listedFile_(std::move(listedFile)) {}

  DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path, const FileSnapshot& snapshot) override {
    if (fs::exists(upload_)) fs::rename(upload_, listedFile_);
    return ForwardingFiles::DeleteUnchangedFile(path, snapshot);
  }

 private:
  fs::path upload_;
  fs::path listedFile_;
};

TEST_F(ImportFaults, AFileRenamedOverTheSourceAfterItsCopyIsKept) {
  WriteFileBytes(in() / "NEW.ZIP", "the version copied");
  WriteFileBytes(in() / "NEXT.ZIP", "next");
  WriteFileBytes(in() / "FILES.BBS", "NEW.ZIP      REPLACED AFTER THE COPY\r\nNEXT.ZIP     MOVED AS EVER\r\n");
  WriteFileBytes(root_path() / "upload.tmp", "the newer upload");
  UploadBeforeTheDelete uploader(host_.files, root_path() / "upload.tmp", in() / "NEW.ZIP");

  ImportThrough(testing::WithFiles(host_.Services(), uploader));
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: NEW.ZIP     , File Changed, Not Errased.\r\n"
                                  "Moving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "the newer upload");
  EXPECT_EQ(ReadFileBytes(out() / "NEW.ZIP"), "the version copied");
  EXPECT_FALSE(fs::exists(in() / "NEXT.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), "");
}

// An uploader that opens the listed file for writing again after the run has copied it and
// before its delete. The open breaks the lease the run holds on the file; here it fails at once
// instead of waiting for the run to let go of it. Where the host gave no lease, it just opens.
class WriterBeforeTheDelete : public testing::ForwardingFiles {
 public:
  WriterBeforeTheDelete(FileServices& target, fs::path listedFile)
      : ForwardingFiles(target), listedFile_(std::move(listedFile)) {}
  ~WriterBeforeTheDelete() override {
    if (opened_ >= 0) ::close(opened_);
  }

  DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path, const FileSnapshot& snapshot) override {
    if (!tried_) {
      tried_ = true;
      opened_ = ::open(listedFile_.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC);
      waited_ = opened_ < 0 && errno == EWOULDBLOCK;
    }
    return ForwardingFiles::DeleteUnchangedFile(path, snapshot);
  }
  [[nodiscard]] bool WaitedForTheLease() const { return waited_; }

 private:
  fs::path listedFile_;
  bool tried_ = false;
  bool waited_ = false;
  int opened_ = -1;
};

TEST_F(ImportFaults, ASourceOpenedForWritingAfterItsCopyIsKept) {
  WriteFileBytes(in() / "NEW.ZIP", "the part copied");
  WriteFileBytes(in() / "NEXT.ZIP", "next");
  WriteFileBytes(in() / "FILES.BBS", "NEW.ZIP      WRITTEN AGAIN AFTER THE COPY\r\nNEXT.ZIP     MOVED AS EVER\r\n");
  WriterBeforeTheDelete writer(host_.files, in() / "NEW.ZIP");

  ImportThrough(testing::WithFiles(host_.Services(), writer));
  if (!writer.WaitedForTheLease()) GTEST_SKIP() << "the host gave the run no lease on its sources";
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: NEW.ZIP     , File Changed, Not Errased.\r\n"
                                  "Moving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "the part copied");
  EXPECT_EQ(ReadFileBytes(out() / "NEW.ZIP"), "the part copied");
  EXPECT_FALSE(fs::exists(in() / "NEXT.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), "");
}

// Another program that puts a file under the exact spelling of a listed name beside the file the
// run found under another case, after the run has taken that file's snapshot and before its copy.
class TwinBeforeTheCopy : public testing::ForwardingFiles {
 public:
  TwinBeforeTheCopy(FileServices& target, fs::path twin) : ForwardingFiles(target), twin_(std::move(twin)) {}

  DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) override {
    if (!fs::exists(twin_)) WriteFileBytes(twin_, "the twin");
    return ForwardingFiles::OpenCopySource(path, snapshot);
  }

 private:
  fs::path twin_;
};

// The file deleted after a copy is only ever the file copied: the one the snapshot found is kept
// when the path has come to name another.
TEST_F(ImportFaults, ATwinMadeBeforeTheCopyLosesNeitherFile) {
  WriteFileBytes(in() / "new.zip", "the listed file");
  WriteFileBytes(in() / "NEXT.ZIP", "next");
  const std::string listing = "NEW.ZIP      LISTED\r\nNEXT.ZIP     MOVED AS EVER\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);
  TwinBeforeTheCopy twinMaker(host_.files, in() / "NEW.ZIP");

  ImportThrough(testing::WithFiles(host_.Services(), twinMaker));
  EXPECT_EQ(ConsoleAfterBanner(), "[CURSOR 1,1]\aCould Not Copy NEW.ZIP     , File Not Moved!"
                                  "Moving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  EXPECT_EQ(ReadFileBytes(in() / "new.zip"), "the listed file");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "the twin");
  EXPECT_FALSE(fs::exists(out() / "NEW.ZIP"));
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), "NEW.ZIP      LISTED\r\n");
}

// Another program that renames INPUTDIR and OUTPUTDIR away once the first copy has its name, and
// makes new directories under their names, the new INPUTDIR with a file of the next listed name.
class DirectoriesRenamedAfterTheFirstCopy : public testing::ForwardingFiles {
 public:
  DirectoriesRenamedAfterTheFirstCopy(FileServices& target, fs::path in, fs::path out)
      : ForwardingFiles(target), in_(std::move(in)), out_(std::move(out)) {}

  DosStatus PlaceCopy(FileHandle destination) override {
    const DosStatus placed = ForwardingFiles::PlaceCopy(destination);
    if (!renamed_) {
      renamed_ = true;
      fs::rename(in_, in_.string() + ".old");
      fs::rename(out_, out_.string() + ".old");
      fs::create_directory(in_);
      fs::create_directory(out_);
      WriteFileBytes(in_ / "next.zip", "not the listed file");
    }
    return placed;
  }

 private:
  fs::path in_;
  fs::path out_;
  bool renamed_ = false;
};

// A run works on the directories it resolved at its start: renamed away, they are still where it
// moves from and to, and the directories made under their names are left alone.
TEST_F(ImportFaults, DirectoriesRenamedDuringTheRunDoNotRedirectIt) {
  WriteFileBytes(in() / "first.zip", "first");
  WriteFileBytes(in() / "next.zip", "next");
  WriteFileBytes(in() / "FILES.BBS", "FIRST.ZIP    ONE\r\nNEXT.ZIP     TWO\r\nGONE.ZIP     THREE\r\n");
  DirectoriesRenamedAfterTheFirstCopy renamer(host_.files, in(), out());

  ImportThrough(testing::WithFiles(host_.Services(), renamer));
  EXPECT_EQ(ConsoleAfterBanner(), "Moving: FIRST.ZIP   , Errased.\r\nMoving: NEXT.ZIP    , Errased.\r\n[CURSOR 25,1]");
  const fs::path movedIn = in().string() + ".old";
  const fs::path movedOut = out().string() + ".old";
  EXPECT_EQ(testing::NamesIn(movedIn), std::vector<std::string>{"FILES.BBS"});
  EXPECT_EQ(ReadFileBytes(movedIn / "FILES.BBS"), "GONE.ZIP     THREE\r\n");
  EXPECT_EQ(ReadFileBytes(movedOut / "FIRST.ZIP"), "first");
  EXPECT_EQ(ReadFileBytes(movedOut / "NEXT.ZIP"), "next");
  EXPECT_EQ(testing::NamesIn(in()), std::vector<std::string>{"next.zip"});
  EXPECT_TRUE(testing::NamesIn(out()).empty());
}

// The disk fills just as the whole copy is to take its name (its directory has no room for the
// entry): the name keeps the file it held, no other name is left, and the entry stays listed.
TEST_F(ImportFaults, ADiskThatFillsAsTheCopyTakesItsNameLeavesOutputDirAsItWas) {
  WriteFileBytes(in() / "OLD.ZIP", "the new version");
  WriteFileBytes(out() / "OLD.ZIP", "the version in the file area");
  WriteFileBytes(in() / "NEW.ZIP", "a new file");
  const std::string listing = "OLD.ZIP      REPLACES ONE\r\nNEW.ZIP      ADDS ONE\r\n";
  WriteFileBytes(in() / "FILES.BBS", listing);
  // Both copies; the third placing is the new listing's.
  faulty_.FailCall(DosCall::PlaceCopy, 1, DosError::AccessDenied);
  faulty_.FailCall(DosCall::PlaceCopy, 2, DosError::AccessDenied);

  ImportThrough(faulty_.Services());
  EXPECT_EQ(ConsoleAfterBanner(), "[CURSOR 1,1]\aCould Not Copy OLD.ZIP     , File Not Moved!"
                                  "[CURSOR 1,1]\aCould Not Copy NEW.ZIP     , File Not Moved![CURSOR 25,1]");
  EXPECT_EQ(testing::NamesIn(out()), std::vector<std::string>{"OLD.ZIP"});
  EXPECT_EQ(ReadFileBytes(out() / "OLD.ZIP"), "the version in the file area");
  EXPECT_EQ(ReadFileBytes(in() / "OLD.ZIP"), "the new version");
  EXPECT_EQ(ReadFileBytes(in() / "NEW.ZIP"), "a new file");
  EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), listing);
  EXPECT_EQ(ReadFileBytes(master()), "");
}

// An uploader that has FILES.BBS open for writing for the whole run, past the run's wait for it
// (on a stepped clock), and writes to the old listing once the new one is in place, just before
// the run's last look at the old one.
class WriterThatKeepsTheListingOpen : public testing::ForwardingFiles {
 public:
  WriterThatKeepsTheListingOpen(FileServices& target, int writer, void (*act)(int writer))
      : ForwardingFiles(target), writer_(writer), act_(act) {}

  DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) override {
    if (++watches_ == 2) act_(writer_);
    return ForwardingFiles::WatchForWriters(handle, wait);
  }

 private:
  int writer_;
  void (*act_)(int writer);
  int watches_ = 0;
};

// The run waits five seconds for it to close the listing, then goes on: the uploader's whole
// lines so far are carried into the new listing; that it may write more there, or what it changed
// otherwise, is said.
TEST_F(ImportFaults, AListingStillHeldOpenAfterTheRewriteIsReported) {
  const std::string kept = "KEPT.ZIP     NOT IN EITHER DIRECTORY\r\n";
  const struct {
    const char* what;
    void (*act)(int writer);
    std::string console;
    std::string listing;
  } cases[] = {
      {"a whole line and half of one",
       [](int writer) { ASSERT_EQ(::write(writer, "LATE.ZIP     WHOLE\r\nHALF", 24), 24); },
       "FILES.BBS is still held open by another program: lines it adds now are not carried into the new one.\r\n",
       kept + "LATE.ZIP     WHOLE\r\n"},
      {"cut short", [](int writer) { ASSERT_EQ(::ftruncate(writer, 3), 0); },
       "FILES.BBS was changed by another program during its rewrite: the change is not carried into the new one.\r\n",
       kept},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(out() / "A.ZIP");
    WriteFileBytes(in() / "A.ZIP", "a");
    WriteFileBytes(in() / "FILES.BBS", "A.ZIP        MOVED\r\n" + kept);
    const int writer = ::open((in() / "FILES.BBS").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    testing::SteppedClock clock;
    HostDosServices host(&clock);
    WriterThatKeepsTheListingOpen uploader(host.files, writer, c.act);
    ImportThrough(testing::WithFiles(host.Services(), uploader));
    ::close(writer);
    // One wait, before the last read; the look after the rename does not wait again.
    EXPECT_EQ(clock.now, std::chrono::seconds(5));
    EXPECT_EQ(ConsoleAfterBanner(), "Moving: A.ZIP       , Errased.\r\n" + c.console + "[CURSOR 25,1]");
    EXPECT_EQ(ReadFileBytes(in() / "FILES.BBS"), c.listing);
  }
}

}  // namespace
}  // namespace kovalix
