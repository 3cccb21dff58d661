// A stopped change of a master file's tail finished from what the file holds: wherever the write
// of the new bytes stopped, with records appended since or not, and a file changed otherwise left.
#include "platform/dos/record_removal.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kovalix {
namespace {

TEST(FinishedChange, FinishesAChangeStoppedAnywhereAndLeavesAFileChangedOtherwise) {
  // "KEPT|" stays; the record "GONE|" between two others is taken out.
  const std::string before = "KEPT|GONE|NEXT|LAST|";
  const std::string after = "KEPT|NEXT|LAST|";
  const TailChange change = ChangeBetween(before, after);
  ASSERT_EQ(change.offset, 5u);
  ASSERT_EQ(change.before, "GONE|NEXT|LAST|");
  ASSERT_EQ(change.after, "NEXT|LAST|");
  const struct {
    const char* what;
    std::string now;
    std::optional<std::string> finished;
  } cases[] = {
      {"not begun", before, after},
      {"part written", "KEPT|NEXT|NEXT|LAST|", after},
      {"written, not cut", "KEPT|NEXT|LAST|LAST|", after},
      {"done", after, after},
      {"not begun, a record appended since", before + "MORE|", after + "MORE|"},
      {"written, not cut, a record appended since", "KEPT|NEXT|LAST|LAST|MORE|", after + "MORE|"},
      {"done, a record appended since", after + "MORE|", after + "MORE|"},
      {"its bytes changed otherwise", "KEPT|EDIT|NEXT|LAST|", std::nullopt},
      {"cut shorter", "KEPT|NE", std::nullopt},
      {"cut before the offset", "KEP", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(FinishedChange(c.now, change), c.finished) << c.what;
}

TEST(ChangeBetween, IsEmptyForTheSameBytes) {
  const TailChange none = ChangeBetween("SAME", "SAME");
  EXPECT_EQ(none, (TailChange{4, "", ""}));
}

}  // namespace
}  // namespace kovalix
