// Imports through the real binary killed with SIGKILL at points drawn from a fixed seed, each tree
// then imported again to its end: what the kill and the later run leave is checked by the kill
// trials.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/kill_trials.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

std::string Joined(const testing::KillTrialFigures& figures) {
  std::string text;
  for (const std::string& failure : figures.failures) text += failure + "\n";
  return text;
}

// A short run of the trials; build/bench/kill_bench runs many more. The seed is fixed, so every
// run of the test kills at the same points; a failure names its seed, trial and stop.
TEST(ImportKill, AKillAtAnyInstantLosesNothingAndLeavesNothingBehind) {
  testing::KillTrialSettings settings;
  settings.binary = testing::KovalixCommand({}).front();
  settings.workDirectory = std::filesystem::temp_directory_path();
  settings.trials = 12;
  settings.listedFiles = 200;
  settings.largeFiles = 2;
  settings.seed = 1991;
  const testing::KillTrialFigures figures = testing::RunKillTrials(settings);
  EXPECT_TRUE(figures.failures.empty()) << Joined(figures);
}

}  // namespace
}  // namespace kovalix
