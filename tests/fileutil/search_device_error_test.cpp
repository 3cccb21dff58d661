// A device error during the search of either search routine: the result each gives, and the handler
// in force before it put back, reached by none of them.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fileutil/file_presence.h"
#include "platform/dos/device_error.h"
#include "platform/host/services.h"
#include "tests/fileutil/facts_call.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::AfterDeviceError;
using testing::DosCall;
using testing::FactsCall;
using testing::FaultyDosServices;
using testing::TempDir;

// Stands for the handler in force before a routine runs; no device error may reach it.
int outerHandlerCalls = 0;
std::uint8_t OuterHandler(std::uint16_t) {
  ++outerHandlerCalls;
  return kDeviceErrorAnswerFail;
}

// What the two search routines report when their find first meets a device error. The presence
// test puts the failure of the call first (256 + n), the facts query the recorded device error.
struct DeviceErrorCase {
  const char* what;
  const char* name;
  std::optional<DeviceError> raised;
  AfterDeviceError after;
  UtilityResult presence;
  UtilityResult facts;
};

constexpr DeviceErrorCase kDeviceErrorCases[] = {
    {"not ready, the search fails", "FOO.ZIP", DeviceError::NotReady, AfterDeviceError::Fail, 256 + 83, 2},
    {"general failure, the search fails", "FOO.ZIP", DeviceError::GeneralFailure, AfterDeviceError::Fail, 256 + 83, 12},
    {"data error, the search goes on", "FOO.ZIP", DeviceError::DataError, AfterDeviceError::Proceed, 4, 4},
    {"write-protected counts as none", "FOO.ZIP", DeviceError::WriteProtected, AfterDeviceError::Fail, 256 + 83,
     256 + 83},
    {"write-protected, the search goes on", "FOO.ZIP", DeviceError::WriteProtected, AfterDeviceError::Proceed, 0, 0},
    {"no device error, no match", "NOSUCH.ZIP", std::nullopt, AfterDeviceError::Fail, 258, 258},
    {"no device error, a directory missing", "NODIR\\FOO.ZIP", std::nullopt, AfterDeviceError::Fail, 259, 259},
};

class SearchDeviceErrors : public ::testing::Test {
 protected:
  void SetUp() override { testing::WriteFileBytes(dir_ / "foo.zip", "x"); }

  // Fresh faulty services that raise the case's device error on the routine's first search: the
  // presence test's asks only whether there is a match, the facts query's is a find first.
  void RaiseOnFirstSearch(const DeviceErrorCase& c, DosCall search) {
    faults_.emplace(host_.Services());
    if (c.raised) faults_->RaiseDeviceErrorOn(search, 1, *c.raised, c.after);
  }
  [[nodiscard]] std::string SearchPath(const char* name) const { return dir_.path().string() + "\\" + name + '\0'; }

  TempDir dir_;
  HostDosServices host_;
  std::optional<FaultyDosServices> faults_;
};

TEST_F(SearchDeviceErrors, PresenceTestPutsTheFailedCallFirst) {
  host_.deviceErrors.SetHandler(OuterHandler);
  for (const auto& c : kDeviceErrorCases) {
    SCOPED_TRACE(c.what);
    RaiseOnFirstSearch(c, DosCall::MatchExists);
    UtilityResult result = -1;
    TestFilePresence(faults_->Services(), SearchPath(c.name), result);
    EXPECT_EQ(result, c.presence);
    EXPECT_EQ(host_.deviceErrors.Handler(), &OuterHandler);
  }
  EXPECT_EQ(outerHandlerCalls, 0);
}

TEST_F(SearchDeviceErrors, FactsQueryPutsTheDeviceErrorFirstAndTouchesNothingOnFailure) {
  host_.deviceErrors.SetHandler(OuterHandler);
  for (const auto& c : kDeviceErrorCases) {
    SCOPED_TRACE(c.what);
    RaiseOnFirstSearch(c, DosCall::FindFirst);
    FactsCall call(faults_->Services());
    call.FindFirst(SearchPath(c.name));
    EXPECT_EQ(call.result, c.facts);
    EXPECT_EQ(call.Untouched(), c.facts != 0);
    EXPECT_EQ(host_.deviceErrors.Handler(), &OuterHandler);
  }
  EXPECT_EQ(outerHandlerCalls, 0);
}

// At program start no handler is in force; the routines must leave it so, not leave their own.
TEST_F(SearchDeviceErrors, NoHandlerBeforeMeansNoHandlerAfter) {
  ASSERT_EQ(host_.deviceErrors.Handler(), nullptr);
  const DeviceErrorCase& notReady = kDeviceErrorCases[0];

  RaiseOnFirstSearch(notReady, DosCall::MatchExists);
  UtilityResult result = -1;
  TestFilePresence(faults_->Services(), SearchPath(notReady.name), result);
  EXPECT_EQ(result, notReady.presence);
  EXPECT_EQ(host_.deviceErrors.Handler(), nullptr);

  RaiseOnFirstSearch(notReady, DosCall::FindFirst);
  FactsCall call(faults_->Services());
  call.FindFirst(SearchPath(notReady.name));
  EXPECT_EQ(call.result, notReady.facts);
  EXPECT_EQ(host_.deviceErrors.Handler(), nullptr);
}

}  // namespace
}  // namespace kovalix
