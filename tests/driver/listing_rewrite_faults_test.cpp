// Failures of the listing rewrite that a host cannot produce on demand, through a whole run in
// process with the fault seam in force: FILES.BBS stays whole and no new file is left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/run_import.h"
#include "tests/driver/console_recorder.h"
#include "tests/driver/console_texts.h"
#include "tests/driver/import_tree.h"
#include "tests/support/faulty_dos_services.h"

namespace kovalix {
namespace {

using testing::DosCall;

const std::string kListing = "AAA.ZIP      first\r\nBBB.ZIP      second\r\n";

std::string ReadingReport(int errorNumber) {
  return "[CLEAR]" + testing::kBanner + "Oops, Catastrophic Error!  Error # " + std::to_string(errorNumber) +
         "\r\n  In Reading The Files.Bbs File.\r\n  Program Aborted.\r\n[CURSOR 25,1]";
}

class RewriteFaults : public ::testing::Test {
 protected:
  RewriteFaults() {
    testing::WriteFileBytes(tree.Listing(), kListing);
    UseDosServices(&faulty);
  }
  ~RewriteFaults() override { UseDosServices(nullptr); }

  // Runs the import in process; the console recorder sits on top of the faulty services.
  std::string RunImportHere() {
    testing::ConsoleRecorder console;
    EXPECT_EQ(RunImport(tree.in.string() + " " + tree.out.string() + " " + tree.master.string() + " 46 004"), 0);
    return console.log;
  }

  void ExpectListingWhole() {
    EXPECT_EQ(testing::ReadFileBytes(tree.Listing()), kListing);
    EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
  }

  testing::ImportTree tree;
  testing::FaultyDosServices faulty{Dos()};
};

TEST_F(RewriteFaults, RunsToTheNormalEndWithoutFaults) {
  EXPECT_EQ(RunImportHere(), "[CLEAR]" + testing::kBanner + "[CURSOR 25,1]");
  EXPECT_EQ(testing::ReadFileBytes(tree.Listing()), "AAA.ZIP      FIRST\r\nBBB.ZIP      SECOND\r\n");
}

TEST_F(RewriteFaults, DiskFullWhileWritingTheNewListing) {
  faulty.LimitWrittenBytes(10);
  EXPECT_EQ(RunImportHere(), ReadingReport(61));
  ExpectListingWhole();
}

// The listing is opened for reading, the master file for reading and writing, then the listing
// for writing as the rewrite's check.
TEST_F(RewriteFaults, ListingLockedAtTheRewrite) {
  faulty.FailCall(DosCall::OpenFile, 3, DosError::LockViolation);
  EXPECT_EQ(RunImportHere(), ReadingReport(70));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, NoRoomForTheNewListing) {
  faulty.FailCall(DosCall::CreateUniqueFile, 1, DosError::AccessDenied);
  EXPECT_EQ(RunImportHere(), ReadingReport(67));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, NoFileHandleLeftForTheNewListing) {
  faulty.FailCall(DosCall::CreateUniqueFile, 1, DosError::TooManyOpenFiles);
  EXPECT_EQ(RunImportHere(), ReadingReport(67));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, WriteRefusedOnTheNewListing) {
  faulty.FailCall(DosCall::WriteFile, 1, DosError::AccessDenied);
  EXPECT_EQ(RunImportHere(), ReadingReport(75));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, DeviceFaultWhileCommittingTheNewListing) {
  faulty.RaiseDeviceErrorOn(DosCall::CommitFile, 1, DeviceError::WriteFault);
  EXPECT_EQ(RunImportHere(), ReadingReport(57));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, DiskNotReadyWhenTheNewListingIsClosed) {
  // Closes: the listing, the master file, the check of the listing, then the new listing.
  faulty.RaiseDeviceErrorOn(DosCall::CloseFile, 4, DeviceError::NotReady);
  EXPECT_EQ(RunImportHere(), ReadingReport(71));
  ExpectListingWhole();
}

TEST_F(RewriteFaults, ReplacingTheListingRefused) {
  faulty.FailCall(DosCall::ReplaceFile, 1, DosError::AccessDenied);
  EXPECT_EQ(RunImportHere(), ReadingReport(75));
  ExpectListingWhole();
}

// Services that remove the listing just before the rewrite opens it, as another program might.
class ListingRemovedBeforeRewrite : public ForwardingDosServices {
 public:
  ListingRemovedBeforeRewrite(DosServices& target, std::filesystem::path listing)
      : ForwardingDosServices(target), listing_(std::move(listing)) {}
  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    if (++opens_ == 3) std::filesystem::remove(listing_);
    return ForwardingDosServices::OpenFile(path, access);
  }

 private:
  std::filesystem::path listing_;
  int opens_ = 0;
};

TEST_F(RewriteFaults, AListingGoneBeforeTheRewriteIsMadeAgain) {
  ListingRemovedBeforeRewrite removing(faulty, tree.Listing());
  UseDosServices(&removing);
  EXPECT_EQ(RunImportHere(), "[CLEAR]" + testing::kBanner + "[CURSOR 25,1]");
  EXPECT_EQ(testing::ReadFileBytes(tree.in / "FILES.BBS"), "AAA.ZIP      FIRST\r\nBBB.ZIP      SECOND\r\n");
  EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"FILES.BBS"});
}

}  // namespace
}  // namespace kovalix
