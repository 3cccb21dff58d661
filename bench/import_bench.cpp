// Times whole imports of 1,000 listed files, each command a whole process on a fresh identical
// tree, taking turns in one run: the kovalix binary, the same with --sync (every move on the disk
// before its source is deleted), the bare program of the work an import must do (import_bare),
// and a script of one `cp -p` of all the files and one `rm`. It does so for
// 1,000 files of mixed sizes (4 KiB to 4 MiB) and 1,000 files of 4 KiB, on host directories
// spelled in lower case four and ten components below the drive root, and in upper case four
// below, and prints the medians, their ratios and the import's peak memory.
//
// The tree lies in the system's temporary directory (TMPDIR) and is removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/process_timing.h"

namespace fs = std::filesystem;
using kovalix::bench::Fail;
using kovalix::bench::Median;
using kovalix::bench::RunChild;

namespace {

constexpr int kFileCount = 1000;
constexpr std::size_t kSmallest = 4 * 1024;
constexpr std::size_t kLargest = 4 * 1024 * 1024;

struct Workload {
  const char* label;
  std::vector<std::size_t> sizes;
  int rounds;
};

// Sizes spread evenly on a log scale between the smallest and the largest.
std::vector<std::size_t> MixedSizes() {
  std::mt19937 random(1991);
  std::uniform_real_distribution<double> exponent(std::log(double(kSmallest)), std::log(double(kLargest)));
  std::vector<std::size_t> sizes;
  for (int i = 0; i < kFileCount; ++i) sizes.push_back(static_cast<std::size_t>(std::exp(exponent(random))));
  return sizes;
}

struct Layout {
  const char* label;
  bool upperCase;
  int depth;  // components of INPUTDIR below the drive root, IN included
};
constexpr Layout kLayouts[] = {
    {"lower case, 4 components", false, 4},
    {"upper case, 4 components", true, 4},
    {"lower case, 10 components", false, 10},
};
constexpr std::size_t kLayoutCount = std::size(kLayouts);

std::string Spelled(const Layout& layout, std::string name) {
  for (char& c : name) c = static_cast<char>(layout.upperCase ? std::toupper(c) : std::tolower(c));
  return name;
}

// Where one layout's tree lies: the drive root, and the directories below it as the host spells
// them and as a DOS path names them.
struct Tree {
  fs::path driveRoot;
  fs::path base;  // holds in, out and the master directory file
  std::string dosBase;
  std::vector<std::string> names;  // the files, as the host spells them

  [[nodiscard]] fs::path In(const Layout& layout) const { return base / Spelled(layout, "in"); }
  [[nodiscard]] fs::path Out(const Layout& layout) const { return base / Spelled(layout, "out"); }
  [[nodiscard]] fs::path Master(const Layout& layout) const { return base / Spelled(layout, "master.dir"); }
};

Tree PlanTree(const fs::path& root, std::size_t index, const Layout& layout) {
  Tree tree;
  tree.driveRoot = root / ("drive" + std::to_string(index));
  tree.base = tree.driveRoot;
  tree.dosBase = "C:";
  for (int level = 1; level < layout.depth; ++level) {
    const std::string component = "level" + std::to_string(level);
    tree.base /= Spelled(layout, component);
    tree.dosBase += "\\" + Spelled(layout, component);
  }
  fs::create_directories(tree.base);
  for (int i = 0; i < kFileCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%04d.dat", i);
    tree.names.push_back(Spelled(layout, name));
  }
  return tree;
}

const std::string& Content() {
  static const std::string content = [] {
    std::string bytes(kLargest, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 2654435761u >> 24);
    return bytes;
  }();
  return content;
}

void WriteFile(const fs::path& path, const char* data, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + path.string());
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count <= 0) Fail("cannot write " + path.string());
    data += count;
    size -= static_cast<std::size_t>(count);
  }
  ::close(fd);
}

// The files waiting in IN with their listing, an empty OUT and no master directory file.
void PrepareTree(const Tree& tree, const Layout& layout, const Workload& workload) {
  fs::remove_all(tree.Out(layout));
  fs::create_directories(tree.Out(layout));
  fs::create_directories(tree.In(layout));
  fs::remove(tree.Master(layout));
  std::string listing;
  for (int i = 0; i < kFileCount; ++i) {
    WriteFile(tree.In(layout) / tree.names[i], Content().data(), workload.sizes[i]);
    std::string line = tree.names[i];
    line.resize(12, ' ');
    listing += line + " A FILE OF " + std::to_string(workload.sizes[i]) + " BYTES FOR THE IMPORT BENCHMARK\r\n";
  }
  WriteFile(tree.In(layout) / Spelled(layout, "files.bbs"), listing.data(), listing.size());
}

// Every file has reached OUT and left IN, which holds the listing alone.
void CheckMoved(const Tree& tree, const Layout& layout, const char* who) {
  std::size_t out = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tree.Out(layout))) ++out;
  std::size_t in = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(tree.In(layout))) ++in;
  if (out != kFileCount || in != 1) {
    Fail(std::string(who) + " left " + std::to_string(in) + " in IN and " + std::to_string(out) + " in OUT");
  }
}

enum Command { Kovalix, KovalixSync, Bare, Script, kCommandCount };
constexpr const char* kCommandNames[] = {"kovalix", "kovalix --sync", "bare", "cp+rm"};

kovalix::bench::ChildRun RunCommand(Command command, const Tree& tree, const Layout& layout) {
  switch (command) {
    case Kovalix:
    case KovalixSync: {
      const std::string dosIn = tree.dosBase + "\\" + Spelled(layout, "in");
      const std::string dosOut = tree.dosBase + "\\" + Spelled(layout, "out");
      const std::string dosMaster = tree.dosBase + "\\" + Spelled(layout, "master.dir");
      std::vector<std::string> words{KOVALIX_BINARY, dosIn, dosOut, dosMaster, "46", "004"};
      if (command == KovalixSync) words.insert(words.begin() + 1, "--sync");
      return RunChild(words, {{"KOVALIX_DRIVE_C", tree.driveRoot.string()}});
    }
    case Bare:
      return RunChild({IMPORT_BARE_BINARY, tree.In(layout).string(), tree.Out(layout).string(),
                       tree.Master(layout).string()});
    default: {
      std::string names;
      for (const std::string& name : tree.names) names += " " + name;
      const std::string script = "cd '" + tree.In(layout).string() + "' && cp -p" + names + " '" +
                                 tree.Out(layout).string() + "/' && rm" + names;
      return RunChild({"sh", "-c", script});
    }
  }
}

struct Figures {
  std::vector<double> seconds[kLayoutCount][kCommandCount];
  long kovalixPeakKiB = 0;
};

Figures Measure(const fs::path& root, const Workload& workload) {
  std::vector<Tree> trees;
  for (std::size_t i = 0; i < kLayoutCount; ++i) trees.push_back(PlanTree(root, i, kLayouts[i]));
  Figures figures;
  // One untimed round; then every command on every layout in turn, so that drifts of the machine
  // touch them alike.
  for (int round = -1; round < workload.rounds; ++round) {
    for (std::size_t layout = 0; layout < kLayoutCount; ++layout) {
      for (int command = 0; command < kCommandCount; ++command) {
        const Tree& tree = trees[layout];
        PrepareTree(tree, kLayouts[layout], workload);
        const auto run = RunCommand(static_cast<Command>(command), tree, kLayouts[layout]);
        CheckMoved(tree, kLayouts[layout], kCommandNames[command]);
        if (round < 0) continue;
        figures.seconds[layout][command].push_back(run.seconds);
        if (command == Kovalix) figures.kovalixPeakKiB = std::max(figures.kovalixPeakKiB, run.peakKiB);
      }
    }
  }
  for (const Tree& tree : trees) fs::remove_all(tree.driveRoot);
  return figures;
}

void Report(const Workload& workload, const Figures& figures) {
  double total = 0;
  for (const std::size_t size : workload.sizes) total += double(size);
  std::printf("\n%s (%.1f MiB), medians of %d interleaved runs\n", workload.label, total / (1024 * 1024),
              workload.rounds);
  std::printf("  %-27s %10s %10s %10s %10s %9s %9s %9s\n", "host directories", "kovalix ms", "--sync ms", "bare ms",
              "cp+rm ms", "kvx/bare", "kvx/cp+rm", "sync/kvx");
  double kovalixMedian[kLayoutCount] = {};
  for (std::size_t layout = 0; layout < kLayoutCount; ++layout) {
    const double kovalix = Median(figures.seconds[layout][Kovalix]);
    const double synced = Median(figures.seconds[layout][KovalixSync]);
    const double bare = Median(figures.seconds[layout][Bare]);
    const double script = Median(figures.seconds[layout][Script]);
    kovalixMedian[layout] = kovalix;
    std::printf("  %-27s %10.1f %10.1f %10.1f %10.1f %9.2f %9.2f %9.2f\n", kLayouts[layout].label, kovalix * 1e3,
                synced * 1e3, bare * 1e3, script * 1e3, kovalix / bare, kovalix / script, synced / kovalix);
  }
  std::printf("  kovalix, 10 components / 4 (lower case): %.2f (target at most 1.10)\n",
              kovalixMedian[2] / kovalixMedian[0]);
  std::printf("  kovalix peak memory: %.2f MiB (target under 8 MiB)\n", double(figures.kovalixPeakKiB) / 1024);
}

}  // namespace

int main() {
  const fs::path root = kovalix::bench::MakeLowerCaseTempRoot("kovalix-import-bench");
  const Workload workloads[] = {
      {"1,000 files of mixed sizes, 4 KiB to 4 MiB", MixedSizes(), 7},
      {"1,000 files of 4 KiB", std::vector<std::size_t>(kFileCount, kSmallest), 21},
  };
  for (const Workload& workload : workloads) {
    const Figures figures = Measure(root, workload);
    Report(workload, figures);
    std::fflush(stdout);
  }
  fs::remove_all(root);
  std::printf("\ntargets: mixed files, lower case: kvx/bare at most 1.05, kvx/cp+rm at most 1.25; "
              "4 KiB files: kvx/bare at most 1.3\n");
  return 0;
}
