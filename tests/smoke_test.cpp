/*
 * Starts the program once with no arguments and expects exit code 0; output is not checked.
 */
#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace kovalix {
namespace {

TEST(KovalixBinary, EndsWithExitCodeZero) {
  const auto run = testing::RunKovalix({});
  EXPECT_EQ(run.exitCode, 0);
}

}  // namespace
}  // namespace kovalix
