/*
 * Builds the directory tree an import test runs on, starts the binary on it, and composes the
 * exact console text of a run that ends in a fatal report.
 */
#include "tests/driver/import_tree.h"

#include <algorithm>

#include "tests/driver/console_texts.h"

namespace kovalix::testing {
namespace {

std::string FatalReportRun(int errorNumber, const std::string& place) {
  return kBanner + "Oops, Catastrophic Error!  Error # " + std::to_string(errorNumber) + "\r\n" + place +
         "  Program Aborted.\r\n";
}

}  // namespace

// Members are initialised in declaration order, so root must stay declared before the paths
// derived from it. The master file's path is only computed; no file is made.
ImportTree::ImportTree() : in(root.path() / "in"), out(root.path() / "out"), master(root.path() / "MASTER.DIR") {
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(out);
}

ProgramRun ImportTree::Run(const std::string& readMaster) const {
  return RunKovalix({in.string(), out.string(), readMaster, "46", "004"});
}

std::vector<std::string> ImportTree::InputNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(in)) names.push_back(entry.path().filename().string());
  // directory_iterator promises no order, so callers can compare the names only after this sort.
  std::ranges::sort(names);
  return names;
}

std::string ReadingReportRun(int errorNumber) {
  return FatalReportRun(errorNumber, "  In Reading The Files.Bbs File.\r\n");
}

std::string WritingReportRun(int errorNumber) {
  return FatalReportRun(errorNumber, "  In Writing To Master.Dir File.\r\n");
}

}  // namespace kovalix::testing
