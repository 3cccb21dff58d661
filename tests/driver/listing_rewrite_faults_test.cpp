// Failures of the listing rewrite that a host cannot produce on demand, through a whole run in
// process with the fault seam in force: FILES.BBS stays whole and no new file is left beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/host/services.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/import_tree.h"

namespace kovalix {
namespace {

using testing::DosCall;

const std::string kListing = "AAA.ZIP      first\r\nBBB.ZIP      second\r\n";

// What a run in process records when it ends through the reading report.
std::string ReadingReportRun(int errorNumber) {
  return "[CLEAR]" + testing::kBanner + testing::ReadingReport(errorNumber) + "[CURSOR 25,1]";
}

// A tree with a two-line listing and the fault seam for one run.
class RewriteRun {
 public:
  RewriteRun() { testing::WriteFileBytes(tree.Listing(), kListing); }
  RewriteRun(const RewriteRun&) = delete;
  RewriteRun& operator=(const RewriteRun&) = delete;

  // Runs the import in process through the fault seam, or through these services.
  std::string Import() { return tree.RunInProcess(faulty.Services()); }
  std::string Import(const DosServices& services) { return tree.RunInProcess(services); }

  void ExpectListingWhole() {
    EXPECT_EQ(testing::ReadFileBytes(tree.Listing()), kListing);
    EXPECT_EQ(tree.InputNames(), std::vector<std::string>{"files.bbs"});
  }

  testing::ImportTree tree;
  HostDosServices host;
  testing::FaultyDosServices faulty{host.Services()};
};

TEST(RewriteFaults, RunsToTheNormalEndWithoutFaults) {
  RewriteRun run;
  EXPECT_EQ(run.Import(), "[CLEAR]" + testing::kBanner + "[CURSOR 25,1]");
  EXPECT_EQ(testing::ReadFileBytes(run.tree.Listing()), "AAA.ZIP      FIRST\r\nBBB.ZIP      SECOND\r\n");
}

struct RewriteFault {
  const char* what;
  std::function<void(testing::FaultyDosServices&)> arrange;
  int errorNumber;
};

TEST(RewriteFaults, EveryFailureLeavesTheListingWhole) {
  using testing::FaultyDosServices;
  const RewriteFault faults[] = {
      {"disk full while writing the new listing", [](FaultyDosServices& f) { f.LimitWrittenBytes(10); }, 61},
      // Opens: the listing for reading, the master file, then the listing for writing as the
      // rewrite's check.
      {"listing locked at the rewrite",
       [](FaultyDosServices& f) { f.FailCall(DosCall::OpenFile, 3, DosError::LockViolation); }, 70},
      // The listing is there, but the host will not let it be replaced (or has no room for the new
      // one, which reads the same): it may not be written.
      {"new listing refused",
       [](FaultyDosServices& f) { f.FailCall(DosCall::CreateReplacement, 1, DosError::AccessDenied); }, 75},
      {"no file handle left for the new listing",
       [](FaultyDosServices& f) { f.FailCall(DosCall::CreateReplacement, 1, DosError::TooManyOpenFiles); }, 67},
      {"write refused on the new listing",
       [](FaultyDosServices& f) { f.FailCall(DosCall::WriteFile, 1, DosError::AccessDenied); }, 75},
      // The rename over the listing refused, or no room where the new listing is to be linked in.
      {"new listing's name refused",
       [](FaultyDosServices& f) { f.FailCall(DosCall::PlaceCopy, 1, DosError::AccessDenied); }, 75},
      {"device fault while the new listing is put in place",
       [](FaultyDosServices& f) { f.RaiseDeviceErrorOn(DosCall::PlaceCopy, 1, DeviceError::WriteFault); }, 57},
      {"disk not ready when the new listing is put in place",
       [](FaultyDosServices& f) { f.RaiseDeviceErrorOn(DosCall::PlaceCopy, 1, DeviceError::NotReady); }, 71},
  };
  for (const auto& fault : faults) {
    SCOPED_TRACE(fault.what);
    RewriteRun run;
    fault.arrange(run.faulty);
    EXPECT_EQ(run.Import(), ReadingReportRun(fault.errorNumber));
    run.ExpectListingWhole();
  }
}

// Services that remove the listing just before the rewrite opens it, as another program might.
class ListingRemovedBeforeRewrite : public testing::ForwardingFiles {
 public:
  ListingRemovedBeforeRewrite(FileServices& target, std::filesystem::path listing)
      : ForwardingFiles(target), listing_(std::move(listing)) {}
  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    if (++opens_ == 3) std::filesystem::remove(listing_);
    return ForwardingFiles::OpenFile(path, access);
  }

 private:
  std::filesystem::path listing_;
  int opens_ = 0;
};

TEST(RewriteFaults, AListingGoneBeforeTheRewriteIsMadeAgain) {
  RewriteRun run;
  ListingRemovedBeforeRewrite removing(run.host.files, run.tree.Listing());
  EXPECT_EQ(run.Import(testing::WithFiles(run.host.Services(), removing)),
            "[CLEAR]" + testing::kBanner + "[CURSOR 25,1]");
  EXPECT_EQ(testing::ReadFileBytes(run.tree.in / "FILES.BBS"), "AAA.ZIP      FIRST\r\nBBB.ZIP      SECOND\r\n");
  EXPECT_EQ(run.tree.InputNames(), std::vector<std::string>{"FILES.BBS"});
}

}  // namespace
}  // namespace kovalix
