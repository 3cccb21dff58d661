#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "fileutil/file_facts.h"
#include "fileutil/file_presence.h"
#include "platform/device_error.h"
#include "tests/fileutil/scripted_search.h"

namespace kovalix {
namespace {

using testing::OuterHandler;
using testing::outerHandlerCalls;
using testing::ScriptedSearch;

// What the two search routines report when a search meets a device error. The presence test puts
// the failure of the call first (256 + n), the facts query the recorded device error.
struct DeviceErrorCase {
  const char* what;
  std::optional<DeviceError> raised;
  DosError failure;
  UtilityResult presence;
  UtilityResult facts;
};

constexpr DeviceErrorCase kDeviceErrorCases[] = {
    {"not ready, the search fails", DeviceError::NotReady, DosError::FailedOnDeviceError, 256 + 83, 2},
    {"general failure, the search fails", DeviceError::GeneralFailure, DosError::FailedOnDeviceError, 256 + 83, 12},
    {"data error, the search succeeds", DeviceError::DataError, DosError::None, 4, 4},
    {"write-protected counts as none", DeviceError::WriteProtected, DosError::FailedOnDeviceError, 256 + 83, 256 + 83},
    {"write-protected, the search succeeds", DeviceError::WriteProtected, DosError::None, 0, 0},
    {"no device error, no match", std::nullopt, DosError::FileNotFound, 258, 258},
    {"no device error, a directory missing", std::nullopt, DosError::PathNotFound, 259, 259},
};

TEST(SearchDeviceErrors, PresenceTestPutsTheFailedCallFirst) {
  ScriptedSearch search;
  SetDeviceErrorHandler(OuterHandler);
  for (const auto& c : kDeviceErrorCases) {
    SCOPED_TRACE(c.what);
    search.deviceError = c.raised;
    search.failure = c.failure;
    UtilityResult result = -1;
    TestFilePresence(std::string("C:\\IN\\FOO.ZIP\0", 14), result);
    EXPECT_EQ(result, c.presence);
    EXPECT_EQ(GetDeviceErrorHandler(), &OuterHandler);
  }
  EXPECT_EQ(outerHandlerCalls, 0);
}

TEST(SearchDeviceErrors, FactsQueryPutsTheDeviceErrorFirstAndTouchesNothingOnFailure) {
  ScriptedSearch search;
  search.SetMatch(kAttributeArchive, {0x7F7D, 0x279F}, 1234, std::string("FOO.ZIP\0", 8));
  SetDeviceErrorHandler(OuterHandler);
  for (const auto& c : kDeviceErrorCases) {
    SCOPED_TRACE(c.what);
    search.deviceError = c.raised;
    search.failure = c.failure;
    std::int16_t attribute = 63;
    std::string timeText = "HH:MM:SS";
    std::string dateText = "MM-DD-YY";
    std::int32_t size = -1;
    std::string name(13, '#');
    UtilityResult result = -1;
    QueryFileFacts(attribute, timeText, dateText, size, std::string("C:\\IN\\FOO.ZIP\0", 14), name, 1, result);
    EXPECT_EQ(result, c.facts);
    EXPECT_EQ(GetDeviceErrorHandler(), &OuterHandler);
    if (c.facts == 0) {
      EXPECT_EQ(name.substr(0, 8), std::string("FOO.ZIP\0", 8));
    } else {
      EXPECT_EQ(attribute, 63);
      EXPECT_EQ(timeText, "HH:MM:SS");
      EXPECT_EQ(dateText, "MM-DD-YY");
      EXPECT_EQ(size, -1);
      EXPECT_EQ(name, std::string(13, '#'));
    }
  }
  EXPECT_EQ(outerHandlerCalls, 0);
}

// At program start no handler is in force; the routines must leave it so, not leave their own.
TEST(SearchDeviceErrors, NoHandlerBeforeMeansNoHandlerAfter) {
  ScriptedSearch search;
  search.deviceError = DeviceError::NotReady;
  search.failure = DosError::FailedOnDeviceError;
  ASSERT_EQ(GetDeviceErrorHandler(), nullptr);

  UtilityResult result = -1;
  TestFilePresence(std::string("FOO.ZIP\0", 8), result);
  EXPECT_EQ(result, 256 + 83);
  EXPECT_EQ(GetDeviceErrorHandler(), nullptr);

  std::int16_t attribute = 63;
  std::string timeText = "HH:MM:SS";
  std::string dateText = "MM-DD-YY";
  std::int32_t size = 0;
  std::string name(13, ' ');
  QueryFileFacts(attribute, timeText, dateText, size, std::string("FOO.ZIP\0", 8), name, 1, result);
  EXPECT_EQ(result, 2);
  EXPECT_EQ(GetDeviceErrorHandler(), nullptr);
}

}  // namespace
}  // namespace kovalix
