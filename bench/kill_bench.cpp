// Kills whole imports of 300 files of mixed sizes with SIGKILL at points drawn from a seed, many
// times, and checks after each kill and after a second run that nothing was lost
// (tests/support/kill_trials.h says what is checked). Prints the seed, how the kills fell, what a
// later run made of them, and every failed check; the exit code is 1 when a check failed. The same
// seed, trial count and options replay the same kills.
//
//   build/bench/kill_bench [--seed N] [TRIALS [OPTION...]]   e.g. kill_bench 300 --sync
//
// The option --journal runs every import with a journal and checks that the second run finishes
// the killed one. The option --undo kills the undo of a journaled import instead, and checks that
// the next undo finishes it as an undo never stopped; with --journal too, the next journaled run
// finishes it, as an undo never stopped and that same run.
//
// Without --seed a fresh seed is drawn. The trees lie in the system's temporary directory (TMPDIR)
// and are removed at the end.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>

#include "tests/support/kill_trials.h"

int main(int argc, char** argv) {
  kovalix::testing::KillTrialSettings settings;
  settings.binary = KOVALIX_BINARY;
  settings.workDirectory = std::filesystem::temp_directory_path();
  settings.seed = std::random_device{}();
  int next = 1;
  if (argc > next + 1 && std::string_view(argv[next]) == "--seed") {
    settings.seed = std::strtoull(argv[next + 1], nullptr, 10);
    next += 2;
  }
  settings.trials = argc > next ? std::atoi(argv[next]) : 150;
  // --journal and --undo ask for the journal the trials keep beside each tree.
  bool undo = false;
  for (int i = next + 1; i < argc; ++i) {
    if (std::string_view(argv[i]) == "--journal") {
      settings.journaled = true;
    } else if (std::string_view(argv[i]) == "--undo") {
      undo = true;
    } else {
      settings.options.emplace_back(argv[i]);
    }
  }
  if (settings.trials < 1) {
    std::fprintf(stderr, "usage: kill_bench [--seed N] [TRIALS [OPTION...]]\n");
    return 2;
  }

  std::string options;
  for (const std::string& option : settings.options) options += " " + option;
  if (undo) {
    const kovalix::testing::KillTrialFigures figures = kovalix::testing::RunUndoKillTrials(settings);
    std::printf("%d kills of undos of imports of %d listed files%s, seed %llu, uninterrupted undo %llu stops\n",
                figures.trials, settings.listedFiles, options.c_str(), static_cast<unsigned long long>(figures.seed),
                static_cast<unsigned long long>(figures.fullRunStops));
    std::printf("  kills before the undo had ended             %6d\n", figures.killedInFlight);
    std::printf("  trees as an undo never stopped leaves them  %6d\n", figures.finishedTrees);
    std::printf("  failed checks                               %6zu\n", figures.failures.size());
    for (const std::string& failure : figures.failures) std::printf("  %s\n", failure.c_str());
    return figures.failures.empty() ? 0 : 1;
  }
  const kovalix::testing::KillTrialFigures figures = kovalix::testing::RunKillTrials(settings);
  std::printf("%d kills of imports of %d listed files%s, seed %llu, uninterrupted run %llu stops\n", figures.trials,
              settings.listedFiles, options.c_str(), static_cast<unsigned long long>(figures.seed),
              static_cast<unsigned long long>(figures.fullRunStops));
  std::printf("  kills before the run had ended              %6d\n", figures.killedInFlight);
  std::printf("  after the kills:\n");
  std::printf("    files moved (gone from INPUTDIR)          %6d\n", figures.movedBeforeKill);
  std::printf("    whole copies whose source was still there %6d (%d already recorded)\n", figures.placedNotDeleted,
              figures.recordedNotDeleted);
  std::printf("    new FILES.BBS already in place            %6d\n", figures.listingsRewritten);
  std::printf("    leftover names (the next run removes them) %5d\n", figures.leftoversAfterKill);
  std::printf("  after the second runs:\n");
  std::printf("    moved files still listed (\"Major Error\")  %6d\n", figures.linesKeptForMovedFiles);
  std::printf("    sources kept, copied again, line dropped  %6d\n", figures.sourcesKeptTwiceCopied);
  std::printf("    files with a record from both runs        %6d\n", figures.secondRecords);
  if (settings.journaled) std::printf("    trees as an uninterrupted pair leaves them %5d\n", figures.finishedTrees);
  std::printf("  failed checks                               %6zu\n", figures.failures.size());
  for (const auto& [check, count] : figures.failuresByCheck) std::printf("    %-40s %6d\n", check.c_str(), count);
  for (const std::string& failure : figures.failures) std::printf("  %s\n", failure.c_str());
  return figures.failures.empty() ? 0 : 1;
}
