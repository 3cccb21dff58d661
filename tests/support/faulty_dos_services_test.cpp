// The fault seam itself: the chosen call failed, once or from then on, a device error raised
// through the handler in force, and a write budget on one file or on every file.
#include "tests/support/faulty_dos_services.h"

#include <gtest/gtest.h>

#include "platform/dos/device_error.h"
#include "platform/host/services.h"
#include "tests/support/drive_c.h"

namespace kovalix {
namespace {

using testing::AfterDeviceError;
using testing::DosCall;
using testing::DriveC;
using testing::FaultyDosServices;
using testing::ReadFileBytes;
using testing::Repeat;

// Plans faults on a FaultyDosServices laid over the host services, then makes calls through its
// files and search groups and compares each outcome with the plan. A fault is planned before the
// call it is to hit, and calls are numbered from 1. The device error handler is a plain function
// with no state of its own, so it leaves what it was given in this global for the test to read.
std::uint16_t handlerSaw = 0;

std::uint8_t RecordingHandler(std::uint16_t info) {
  handlerSaw = info;
  return kDeviceErrorAnswerFail;
}

class FaultySeam : public ::testing::Test {
 protected:
  // The file is stored in lower case but looked up as FILE.TXT, so the tests also rely on names
  // matching whatever their case.
  FaultySeam() { drive_.Put("file.txt", "content"); }

  // A handle that comes back belongs to the test, which must close it.
  [[nodiscard]] DosResult<FileHandle> Open() { return faulty_.files.OpenFile("C:\\FILE.TXT", OpenAccess::Read); }

  // faulty_ is built from host_.Services(), so host_ must stay declared before it; members are
  // built in this order and destroyed in reverse.
  DriveC drive_;
  HostDosServices host_;
  FaultyDosServices faulty_{host_.Services()};
};

TEST_F(FaultySeam, FailsTheChosenCall) {
  faulty_.FailCall(DosCall::OpenFile, 2, DosError::SharingViolation);
  auto first = Open();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(Open().error(), DosError::SharingViolation);
  auto third = Open();
  ASSERT_TRUE(third.has_value());
  // The refused call counts as well: one success, one failure, one success make 3.
  EXPECT_EQ(faulty_.CallCount(DosCall::OpenFile), 3);
  EXPECT_TRUE(faulty_.files.CloseFile(*first).has_value());
  EXPECT_TRUE(faulty_.files.CloseFile(*third).has_value());
}

TEST_F(FaultySeam, FailsEveryCallFromTheChosenOneOn) {
  faulty_.FailCall(DosCall::FindFirst, 2, DosError::PathNotFound, Repeat::FromThenOn);
  EXPECT_TRUE(faulty_.search.FindFirst("C:\\FILE.TXT", 63).has_value());
  EXPECT_EQ(faulty_.search.FindFirst("C:\\FILE.TXT", 63).error(), DosError::PathNotFound);
  EXPECT_EQ(faulty_.search.FindFirst("C:\\FILE.TXT", 63).error(), DosError::PathNotFound);
}

TEST_F(FaultySeam, RaisesADeviceErrorThroughTheHandlerInForce) {
  host_.deviceErrors.SetHandler(RecordingHandler);
  faulty_.RaiseDeviceErrorOn(DosCall::FindFirst, 1, DeviceError::NotReady);
  EXPECT_EQ(faulty_.search.FindFirst("C:\\FILE.TXT", 63).error(), DosError::FailedOnDeviceError);
  EXPECT_EQ(handlerSaw, 2);
  EXPECT_EQ(host_.deviceErrors.LastError(), DeviceError::NotReady);

  // Cleared so that the 4 expected below can only come from the second error.
  handlerSaw = 0;
  // The search above was call 1 and a new plan does not restart the count, so the next search is
  // call 2. With Proceed it succeeds although the handler still answers fail.
  faulty_.RaiseDeviceErrorOn(DosCall::FindFirst, 2, DeviceError::DataError, AfterDeviceError::Proceed);
  EXPECT_TRUE(faulty_.search.FindFirst("C:\\FILE.TXT", 63).has_value());
  EXPECT_EQ(handlerSaw, 4);
}

TEST_F(FaultySeam, StoresFewerBytesOnceTheBudgetIsUsedUp) {
  faulty_.LimitWrittenBytes(5);
  auto handle = faulty_.files.CreateFile("C:\\FULL.TXT", 0);
  ASSERT_TRUE(handle.has_value());
  const std::string text = "abc";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  EXPECT_EQ(faulty_.files.WriteFile(*handle, bytes), 3);
  // Of the 5 bytes, 3 are spent, so only 2 of these 3 are stored. Running out shows as a short
  // count, not as an error.
  EXPECT_EQ(faulty_.files.WriteFile(*handle, bytes), 2);
  EXPECT_EQ(faulty_.files.WriteFile(*handle, bytes), 0);
  ASSERT_TRUE(faulty_.files.CloseFile(*handle).has_value());
  EXPECT_EQ(ReadFileBytes(drive_ / "FULL.TXT"), "abcab");
}

TEST_F(FaultySeam, LimitsOnlyTheFileItIsToldOf) {
  faulty_.LimitWrittenBytes(1, "C:\\LIMITED.TXT");
  auto limited = faulty_.files.CreateFile("C:\\LIMITED.TXT", 0);
  auto free = faulty_.files.CreateFile("C:\\FREE.TXT", 0);
  ASSERT_TRUE(limited.has_value());
  ASSERT_TRUE(free.has_value());
  const std::uint8_t bytes[] = {'x', 'y'};
  EXPECT_EQ(faulty_.files.WriteFile(*free, bytes), 2);
  EXPECT_EQ(faulty_.files.WriteFile(*limited, bytes), 1);
  EXPECT_EQ(faulty_.files.WriteFile(*free, bytes), 2);
  EXPECT_TRUE(faulty_.files.CloseFile(*limited).has_value());
  EXPECT_TRUE(faulty_.files.CloseFile(*free).has_value());

  // Two handles on one file show that a budget given by handle binds that handle alone, not the
  // path: cut stores 0 bytes while uncut still stores 2.
  auto cut = faulty_.files.OpenFile("C:\\FREE.TXT", OpenAccess::Write);
  auto uncut = faulty_.files.OpenFile("C:\\FREE.TXT", OpenAccess::Write);
  ASSERT_TRUE(cut.has_value());
  ASSERT_TRUE(uncut.has_value());
  faulty_.LimitWrittenBytes(0, *cut);
  EXPECT_EQ(faulty_.files.WriteFile(*cut, bytes), 0);
  EXPECT_EQ(faulty_.files.WriteFile(*uncut, bytes), 2);
  EXPECT_TRUE(faulty_.files.CloseFile(*cut).has_value());
  EXPECT_TRUE(faulty_.files.CloseFile(*uncut).has_value());
}

}  // namespace
}  // namespace kovalix
