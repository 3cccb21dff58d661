#include <gtest/gtest.h>

#include <string>

#include "fileutil/file_facts.h"
#include "platform/device_error.h"
#include "tests/fileutil/scripted_search.h"

namespace kovalix {
namespace {

using testing::OuterHandler;
using testing::ScriptedSearch;

// The facts of one call, each output starting from a recognisable value.
struct FactsCall {
  std::int16_t attribute = 63;
  std::string timeText = "HH:MM:SS";
  std::string dateText = "MM-DD-YY";
  std::int32_t size = -1;
  std::string name = std::string(14, '#');
  UtilityResult result = -1;

  void Run(std::int16_t selector, const std::string& path = std::string("C:\\IN\\*.*\0", 10)) {
    QueryFileFacts(attribute, timeText, dateText, size, path, name, selector, result);
  }
};

TEST(FileFactsSelector, OtherThanOneOrTwoIsRefusedWithNothingTouched) {
  ScriptedSearch search;
  search.SetMatch(kAttributeArchive, {0x7F7D, 0x279F}, 1234, std::string("FOO.ZIP\0", 8));
  SetDeviceErrorHandler(OuterHandler);
  for (const std::int16_t selector : {0, 3, -1}) {
    SCOPED_TRACE(selector);
    FactsCall call;
    call.Run(selector);
    EXPECT_EQ(call.result, 511);
    EXPECT_EQ(call.attribute, 63);
    EXPECT_EQ(call.timeText, "HH:MM:SS");
    EXPECT_EQ(call.dateText, "MM-DD-YY");
    EXPECT_EQ(call.size, -1);
    EXPECT_EQ(call.name, std::string(14, '#'));
    EXPECT_EQ(GetDeviceErrorHandler(), &OuterHandler);
  }
  EXPECT_EQ(search.searches, 0);
}

// The name buffer gets the record's whole 13-byte field, what lies behind the NUL included, and
// nothing beyond it; the size is passed with all 32 bits.
TEST(FileFactsOutputs, NameFieldIsCopiedWholeAndSizeKeepsAllBits) {
  ScriptedSearch search;
  const std::string field("A.B\0LEFTOVERS", 13);
  search.SetMatch(kAttributeArchive | kAttributeReadOnly, {0, 0x21}, 0x89ABCDEF, field);
  FactsCall call;
  call.Run(1);
  ASSERT_EQ(call.result, 0);
  EXPECT_EQ(call.name, field + "#");
  EXPECT_EQ(call.attribute, 33);
  EXPECT_EQ(call.size, static_cast<std::int32_t>(0x89ABCDEF));
  EXPECT_EQ(call.timeText, "00:00:00");
  EXPECT_EQ(call.dateText, "01-01-80");
}

}  // namespace
}  // namespace kovalix
