// The main of every test program: GoogleTest's, and a listener that gives ctest the reason of each
// skipped test, which ctest would otherwise show only in a verbose run.
#include <gtest/gtest.h>

#include <iostream>
#include <string>

namespace {

// ctest takes a label that a test prints as <CTestLabel>...</CTestLabel> and lists each label,
// with the count of its tests, after the run; a skipped test's label is its reason.
class SkipReasonLabel : public ::testing::EmptyTestEventListener {
  void OnTestEnd(const ::testing::TestInfo& test) override {
    const ::testing::TestResult& result = *test.result();
    if (!result.Skipped()) return;
    std::string reason;
    for (int i = 0; i < result.total_part_count(); ++i) {
      const ::testing::TestPartResult& part = result.GetTestPartResult(i);
      if (part.skipped()) reason += part.message();
    }
    // One line, with nothing in it that would end the label early.
    for (char& c : reason) {
      if (c == '\n' || c == '\r' || c == '<' || c == '>') c = ' ';
    }
    while (!reason.empty() && reason.back() == ' ') reason.pop_back();
    if (reason.empty()) reason = "no reason given";
    std::cout << "<CTestLabel>skipped: " << reason << "</CTestLabel>\n" << std::flush;
  }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new SkipReasonLabel);
  return RUN_ALL_TESTS();
}
