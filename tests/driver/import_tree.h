#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace kovalix::testing {

// A fresh tree for one import run: the host directories in/ and out/, spelt in lower case (the
// program upper-cases its command line), and the master directory file's path beside them, spelt
// as the program creates it.
struct ImportTree {
  ImportTree();

  [[nodiscard]] std::filesystem::path Listing() const { return in / "files.bbs"; }
  // Runs the binary on INPUTDIR, OUTPUTDIR, READMASTER, 46 and 004, READMASTER as given.
  [[nodiscard]] ProgramRun Run(const std::string& readMaster) const;
  [[nodiscard]] ProgramRun Run() const { return Run(master.string()); }
  // The names in INPUTDIR, sorted.
  [[nodiscard]] std::vector<std::string> InputNames() const;

  TempDir root;
  std::filesystem::path in;
  std::filesystem::path out;
  std::filesystem::path master;
};

// The whole standard output of a run that ends through the reading or the writing report.
[[nodiscard]] std::string ReadingReportRun(int errorNumber);
[[nodiscard]] std::string WritingReportRun(int errorNumber);

}  // namespace kovalix::testing
