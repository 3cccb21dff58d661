#include "tests/driver/import_tree.h"

#include <algorithm>

namespace kovalix::testing {
namespace {

std::string FatalReportRun(int errorNumber, const std::string& place) {
  return BannerText() + "Oops, Catastrophic Error!  Error # " + std::to_string(errorNumber) + "\r\n" + place +
         "  Program Aborted.\r\n";
}

}  // namespace

ImportTree::ImportTree() : in(root.path() / "in"), out(root.path() / "out"), master(root.path() / "master.dir") {
  std::filesystem::create_directory(in);
  std::filesystem::create_directory(out);
}

ProgramRun ImportTree::Run(const std::string& readMaster) const {
  return RunKovalix({in.string(), out.string(), readMaster, "46", "004"});
}

std::vector<std::string> ImportTree::InputNames() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(in)) names.push_back(entry.path().filename().string());
  std::ranges::sort(names);
  return names;
}

std::string BannerText() {
  // The usage path shows the banner, then sounds the bell before its own text.
  static const std::string banner = [] {
    const std::string usage = RunKovalix({}).standardOutput;
    return usage.substr(0, usage.find('\x07'));
  }();
  return banner;
}

std::string ReadingReportRun(int errorNumber) {
  return FatalReportRun(errorNumber, "  In Reading The Files.Bbs File.\r\n");
}

std::string WritingReportRun(int errorNumber) {
  return FatalReportRun(errorNumber, "  In Writing To Master.Dir File.\r\n");
}

}  // namespace kovalix::testing
