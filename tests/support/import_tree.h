#pragma once

// The tree that an import test runs on, and the run of the binary or of the import in process on
// it.

#include <filesystem>
#include <string>
#include <vector>

#include "platform/dos/dos_services.h"
#include "tests/support/test_support.h"

namespace kovalix::testing {

// A fresh tree for one import run: the host directories in/ and out/, spelt in lower case (the
// program upper-cases its command line), and the master directory file's path beside them, spelt
// as the program creates it. A run goes through the real binary, or in this process where a test
// hands it services of its own.
struct ImportTree {
  ImportTree();

  [[nodiscard]] std::filesystem::path Listing() const { return in / "files.bbs"; }
  // The arguments INPUTDIR, OUTPUTDIR, READMASTER, DESCLEN and FILEAREA, READMASTER as given.
  [[nodiscard]] std::vector<std::string> Arguments(const std::string& readMaster, const std::string& desclen = "46",
                                                   const std::string& fileArea = "004") const;
  // Runs the binary on INPUTDIR, OUTPUTDIR, READMASTER, 46 and 004.
  [[nodiscard]] ProgramRun Run(const std::string& readMaster) const { return RunKovalix(Arguments(readMaster)); }
  [[nodiscard]] ProgramRun Run() const { return Run(master.string()); }
  // Runs the import in this process on the same command line with these services, the console
  // recorded (see ConsoleRecorder) in place of theirs; gives what the console recorded.
  [[nodiscard]] std::string RunInProcess(const DosServices& services) const;
  // The names in INPUTDIR, sorted.
  [[nodiscard]] std::vector<std::string> InputNames() const;

  TempDir root;
  std::filesystem::path in;
  std::filesystem::path out;
  std::filesystem::path master;
};

}  // namespace kovalix::testing
