// The import tree: its directories made, its command line built, and a run in process with the
// console recorded.
#include "tests/support/import_tree.h"

#include <gtest/gtest.h>

#include "driver/run_import.h"
#include "platform/host/services.h"
#include "tests/support/console_recorder.h"

namespace kovalix::testing {

// Builds a fresh input and output directory, then runs the import on them in this process and
// hands back its console text. The paths are derived from root, so root must stay declared before
// them in the struct. The master file is only named here, not created, so a test that needs an
// earlier one writes it first.
ImportTree::ImportTree() : in(root.path() / "in"), out(root.path() / "out"), master(root.path() / "MASTER.DIR") {
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(out);
}

std::vector<std::string> ImportTree::Arguments(const std::string& readMaster, const std::string& desclen,
                                               const std::string& fileArea) const {
  return {in.string(), out.string(), readMaster, desclen, fileArea};
}

std::string ImportTree::RunInProcess(const DosServices& services) const {
  std::vector<std::string> words = KovalixCommand(Arguments(master.string()));
  std::vector<char*> argv = ExecArguments(words);
  ConsoleRecorder console(services.console);
  // A nonzero exit status fails the test without stopping it, so the caller still gets the log.
  EXPECT_EQ(RunImport(WithConsole(services, console), BuildCommandTail(static_cast<int>(argv.size()) - 1, argv.data()))
                .exitStatus,
            0);
  return console.log;
}

// Reads the directory at each call, so a call after a run shows what that run left.
std::vector<std::string> ImportTree::InputNames() const { return NamesIn(in); }

}  // namespace kovalix::testing
