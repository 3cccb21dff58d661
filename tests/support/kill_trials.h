#pragma once

// Kill trials: imports of a few hundred files of mixed sizes through the real binary, each killed
// with SIGKILL at a point drawn from a seed and then run again to its end on the same tree. The
// point is a system call that may change the host (the run is traced and held at each one, see
// traced_run.h), not an instant, so that a seed replays its trials. After the kill
// and after the second run the tree is checked for what a kill must never cost: a file's bytes, a
// partial or unstamped file under a listed name, a moved file without exactly one whole record, a
// master directory file that ends inside a record, a stray file, a listing that is neither the old
// one nor the complete new one. The one name a kill may leave is the program's own leftover name of
// a file caught as it took another's place; the second run must remove it. Used by the test suite
// (a few trials) and by a benchmark-like program run by hand (many). Needs nothing beyond the
// standard library, POSIX and Linux's ptrace and seccomp.

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kovalix::testing {

struct KillTrialSettings {
  std::filesystem::path binary;        // the kovalix binary
  std::vector<std::string> options;    // leading options of every run, such as --sync
  std::filesystem::path workDirectory; // the trees lie in a fresh directory below it
  int trials = 10;
  int listedFiles = 300;  // listed files waiting in INPUTDIR alone
  int largeFiles = 4;     // of them, files of 6 to 10 MiB, so that kills find copies in flight
  std::uint64_t seed = 1991;  // draws the tree and the kill points
  // Every run keeps a journal (--journal, beside the tree), so that the second run finishes the
  // killed one first: it must then leave FILES.BBS, the master directory file and both directories
  // exactly as the uninterrupted run followed by that second run leaves them. Each trial's second
  // run draws from the seed whether it keeps lines, and its DESCLEN and FILEAREA, so that it
  // finishes the killed run by rules other than its own.
  bool journaled = false;
};

// What the trials found. A failure names the seed, the trial, the kill's stop, the stage (after
// the kill or after the second run), the check and what it saw.
struct KillTrialFigures {
  std::uint64_t seed = 0;
  int trials = 0;
  int killedInFlight = 0;         // the kill came before the run had ended
  std::uint64_t fullRunStops = 0; // the stops of the uninterrupted run, which set the kill points
  // After the kills, summed over the trials.
  int movedBeforeKill = 0;        // files gone from INPUTDIR, each with its record
  int placedNotDeleted = 0;       // whole copies in OUTPUTDIR whose source was still in INPUTDIR
  int recordedNotDeleted = 0;     // of those, the ones already recorded
  int listingsRewritten = 0;      // kills after the new FILES.BBS was in place
  int leftoversAfterKill = 0;     // leftover names of files caught taking another's place
  // After the second runs, summed over the trials.
  int linesKeptForMovedFiles = 0; // "Major Error" entries: moved by the killed run, still listed
  int sourcesKeptTwiceCopied = 0; // sources left in INPUTDIR, their copy in OUTPUTDIR, line dropped
  int secondRecords = 0;          // files waiting in INPUTDIR alone before, recorded by both runs
  int finishedTrees = 0;          // journaled: trees the second run left as the uninterrupted pair did
                                  // (as it alone does, where the kill came before the journal's first line)
  std::vector<std::string> failures;
  std::map<std::string, int> failuresByCheck;
};

// Runs the trials: first an uninterrupted run, traced, whose stops bound the kill points, then
// settings.trials kills at stops drawn evenly from the first to a little past that run's last.
[[nodiscard]] KillTrialFigures RunKillTrials(const KillTrialSettings& settings);

// Undo trials: the tree imported with a journal to its end, then its undo (--undo) killed at a stop
// drawn as above, counted over an uninterrupted undo, and finished by the next undo. The tree must
// then be as the uninterrupted undo left it (which must be the tree before the import): the same
// names, and each file's bytes, mode, owner and both times, FILES.BBS and the master file byte for
// byte. With settings.journaled the next journaled run finishes the killed undo instead, and the
// tree must be as the uninterrupted undo and that same run leave it, access times aside (the run
// moves those of the sources it reads and keeps). finishedTrees counts the trees that passed.
[[nodiscard]] KillTrialFigures RunUndoKillTrials(const KillTrialSettings& settings);

// The failures the trials found, one a line, for a test's message.
[[nodiscard]] std::string FailureLines(const KillTrialFigures& figures);

}  // namespace kovalix::testing
