// Imports through the real binary killed with SIGKILL at points drawn from a fixed seed, each tree
// then imported again to its end: what the kill and the later run leave is checked by the kill
// trials.
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/kill_trials.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

// A short run of the trials, their trees in a fresh directory below work; build/bench/kill_bench
// runs many more. The seed is fixed, so every run of the test kills at the same points; a failure
// names its seed, trial and stop.
testing::KillTrialFigures ShortTrialsIn(const std::filesystem::path& work, bool journaled = false) {
  testing::KillTrialSettings settings;
  settings.binary = testing::KovalixCommand({}).front();
  settings.workDirectory = work;
  settings.trials = 12;
  settings.listedFiles = 200;
  settings.largeFiles = 2;
  settings.seed = 1991;
  settings.journaled = journaled;
  return testing::RunKillTrials(settings);
}

TEST(ImportKill, AKillAtAnyInstantLosesNothingAndLeavesNothingBehind) {
  const testing::KillTrialFigures figures = ShortTrialsIn(std::filesystem::temp_directory_path());
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
}

// With a journal the next run finishes what the killed one began: the tree ends as an
// uninterrupted run and that same next run leave it, with no "Major Error" and no second record.
TEST(ImportKill, AKilledJournaledRunIsFinishedByTheNext) {
  const testing::KillTrialFigures figures = ShortTrialsIn(std::filesystem::temp_directory_path(), true);
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
  EXPECT_EQ(figures.finishedTrees, figures.trials);
  EXPECT_EQ(figures.linesKeptForMovedFiles + figures.sourcesKeptTwiceCopied + figures.secondRecords, 0);
}

// The same on tmpfs, whose unnamed files, links and renames are the kernel's memory file system's
// own rather than a disk's.
TEST(ImportKill, OnTmpfsAKillAtAnyInstantLosesNothingAndLeavesNothingBehind) {
  const testing::TempDir dir;
  const testing::SmallDisk tmpfs(dir.path(), "256m");
  if (!tmpfs.Mounted()) GTEST_SKIP() << "no tmpfs could be mounted (" << tmpfs.Refusal() << "); it needs root";
  const testing::KillTrialFigures figures = ShortTrialsIn(dir.path());
  EXPECT_TRUE(figures.failures.empty()) << testing::FailureLines(figures);
}

}  // namespace
}  // namespace kovalix
