// Times whole imports of 1,000 listed files, each command a whole process on a fresh identical
// tree, taking turns in one run: the kovalix binary, the same with --sync (every move on the disk
// before its source is deleted), the bare program of the host calls an import needs
// (import_bare), the bare program of the safe work the host notes ask for (import_safe_bare),
// a script of one `cp -p` of all the files and one `rm`, and `rsync --remove-source-files`
// (which writes no records; left out with a note where rsync is missing). It does so for 1,000
// files of mixed sizes (4 KiB to 4 MiB) and 1,000 files of 4 KiB, on host directories spelled in
// lower case four and ten components below the drive root, and in upper case four below, and
// prints the medians, their ratios and the import's peak memory. Where strace runs, it counts the
// host calls of one import of the 4 KiB files, by kovalix and by the safe bare program.
//
// With --other-names N it measures instead 1,000 files of 4 KiB with N other names in OUTPUTDIR,
// the same with an empty OUTPUTDIR and one `ls -f` of that OUTPUTDIR, and 1,000 files of 4 KiB
// with N other names in INPUTDIR.
//
// With --journal it measures instead journaled runs against plain ones, with and without --sync,
// and the undo of a journaled run against the plain import, on 1,000 files of 4 KiB and the mixed
// tree; given another kovalix binary (another build, to compare a change with its base), it
// measures that one too, taking turns with this build's, and prints the figures of each.
//
// Usage: import_bench [--other-names N | --journal [BINARY]]
//
// The tree lies in the system's temporary directory (TMPDIR) and is removed at the end.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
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

// The listed files in IN, of the workload's sizes, and their listing.
void WriteListedFiles(const Tree& tree, const Layout& layout, const Workload& workload) {
  std::string listing;
  for (int i = 0; i < kFileCount; ++i) {
    WriteFile(tree.In(layout) / tree.names[i], Content().data(), workload.sizes[i]);
    std::string line = tree.names[i];
    line.resize(12, ' ');
    listing += line + " A FILE OF " + std::to_string(workload.sizes[i]) + " BYTES FOR THE IMPORT BENCHMARK\r\n";
  }
  WriteFile(tree.In(layout) / Spelled(layout, "files.bbs"), listing.data(), listing.size());
}

// The number of names in a directory.
std::size_t NamesIn(const fs::path& directory) {
  std::size_t names = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(directory)) ++names;
  return names;
}

// The files waiting in IN with their listing, an empty OUT and no master directory file. The files
// are new ones each time, whatever the last command left (an undo gives the files back to IN).
void PrepareTree(const Tree& tree, const Layout& layout, const Workload& workload) {
  fs::remove_all(tree.Out(layout));
  fs::create_directories(tree.Out(layout));
  fs::remove_all(tree.In(layout));
  fs::create_directories(tree.In(layout));
  fs::remove(tree.Master(layout));
  fs::remove(tree.base / "MASTER.DIR");  // the name a run gives it, from the upper-cased command line
  WriteListedFiles(tree, layout, workload);
}

// Every file has reached OUT and left IN, which holds the listing alone.
void CheckMoved(const Tree& tree, const Layout& layout, const char* who) {
  const std::size_t out = NamesIn(tree.Out(layout));
  const std::size_t in = NamesIn(tree.In(layout));
  if (out != kFileCount || in != 1) {
    Fail(std::string(who) + " left " + std::to_string(in) + " in IN and " + std::to_string(out) + " in OUT");
  }
}

enum Command { Kovalix, KovalixSync, Bare, SafeBare, Script, Rsync, kCommandCount };
constexpr const char* kCommandNames[] = {"kovalix", "kovalix --sync", "bare", "safe bare", "cp+rm", "rsync"};

bool HaveRsync() {
  static const bool have = std::system("rsync --version >/dev/null 2>&1") == 0;
  return have;
}

// The kovalix command line of a tree, with the options given first.
std::vector<std::string> KovalixWords(const Tree& tree, const Layout& layout, std::vector<std::string> options = {},
                                      const std::string& binary = KOVALIX_BINARY) {
  const std::string dosIn = tree.dosBase + "\\" + Spelled(layout, "in");
  const std::string dosOut = tree.dosBase + "\\" + Spelled(layout, "out");
  const std::string dosMaster = tree.dosBase + "\\" + Spelled(layout, "master.dir");
  std::vector<std::string> words{binary};
  words.insert(words.end(), options.begin(), options.end());
  for (const std::string& word : {dosIn, dosOut, dosMaster, std::string("46"), std::string("004")}) words.push_back(word);
  return words;
}

kovalix::bench::ChildRun RunCommand(Command command, const Tree& tree, const Layout& layout) {
  const std::vector<std::pair<std::string, std::string>> drive{{"KOVALIX_DRIVE_C", tree.driveRoot.string()}};
  std::string names;
  for (const std::string& name : tree.names) names += " " + name;
  switch (command) {
    case Kovalix:
      return RunChild(KovalixWords(tree, layout), drive);
    case KovalixSync:
      return RunChild(KovalixWords(tree, layout, {"--sync"}), drive);
    case Bare:
      return RunChild({IMPORT_BARE_BINARY, tree.In(layout).string(), tree.Out(layout).string(),
                       tree.Master(layout).string()});
    case SafeBare:
      return RunChild({IMPORT_SAFE_BARE_BINARY, tree.In(layout).string(), tree.Out(layout).string(),
                       tree.Master(layout).string()});
    case Rsync:
      return RunChild({"sh", "-c", "cd '" + tree.In(layout).string() + "' && rsync -a --remove-source-files" + names + " '" +
                                       tree.Out(layout).string() + "/'"});
    default:
      return RunChild({"sh", "-c", "cd '" + tree.In(layout).string() + "' && cp -p" + names + " '" +
                                       tree.Out(layout).string() + "/' && rm" + names});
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
        if (command == Rsync && !HaveRsync()) continue;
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
  std::printf("  %-27s %9s %9s %9s %9s %9s %9s %8s %8s %8s %8s %8s\n", "host directories", "kvx ms", "sync ms", "bare ms",
              "safe ms", "cp+rm ms", "rsync ms", "kvx/bare", "kvx/safe", "kvx/cp", "kvx/rsyn", "sync/kvx");
  double kovalixMedian[kLayoutCount] = {};
  for (std::size_t layout = 0; layout < kLayoutCount; ++layout) {
    double median[kCommandCount] = {};
    for (int command = 0; command < kCommandCount; ++command) median[command] = Median(figures.seconds[layout][command]);
    kovalixMedian[layout] = median[Kovalix];
    const double rsync = median[Rsync] > 0 ? median[Kovalix] / median[Rsync] : 0;
    std::printf("  %-27s %9.1f %9.1f %9.1f %9.1f %9.1f %9.1f %8.2f %8.2f %8.2f %8.2f %8.2f\n", kLayouts[layout].label,
                median[Kovalix] * 1e3, median[KovalixSync] * 1e3, median[Bare] * 1e3, median[SafeBare] * 1e3,
                median[Script] * 1e3, median[Rsync] * 1e3, median[Kovalix] / median[Bare],
                median[Kovalix] / median[SafeBare], median[Kovalix] / median[Script], rsync,
                median[KovalixSync] / median[Kovalix]);
  }
  if (!HaveRsync()) std::printf("  (rsync is not installed here: its column is left empty)\n");
  std::printf("  kovalix, 10 components / 4 (lower case): %.2f (target at most 1.05)\n",
              kovalixMedian[2] / kovalixMedian[0]);
  std::printf("  kovalix peak memory: %.2f MiB (target under 8 MiB)\n", double(figures.kovalixPeakKiB) / 1024);
}

// Journaled runs (--journal) against plain ones, with and without --sync, and an undo of each
// journaled run (--undo) against the plain import, taking turns on the lower-case tree four
// components below the drive root, for each of the binaries in turn; prints the medians and their
// ratios, binary by binary.
void MeasureJournal(const fs::path& root, const Workload& workload, const std::vector<std::string>& binaries) {
  const Layout& layout = kLayouts[0];
  const Tree tree = PlanTree(root, 0, layout);
  const fs::path journal = root / "bench.journal";
  const std::vector<std::pair<std::string, std::string>> drive{{"KOVALIX_DRIVE_C", tree.driveRoot.string()}};
  enum { Plain, Journaled, Sync, SyncJournaled, Undo, kRows };
  constexpr const char* kRowNames[] = {"kovalix", "kovalix --journal", "kovalix --sync", "kovalix --sync --journal",
                                       "kovalix --undo (of the --journal run)"};
  std::vector<std::array<std::vector<double>, kRows>> seconds(binaries.size());
  for (int round = -1; round < workload.rounds; ++round) {
    for (int row = Plain; row <= SyncJournaled; ++row) {
      for (std::size_t binary = 0; binary < binaries.size(); ++binary) {
        PrepareTree(tree, layout, workload);
        fs::remove(journal);
        fs::remove_all(journal.string() + ".kept");
        std::vector<std::string> options;
        if (row == Sync || row == SyncJournaled) options.push_back("--sync");
        if (row == Journaled || row == SyncJournaled) options.insert(options.end(), {"--journal", journal.string()});
        const auto run = RunChild(KovalixWords(tree, layout, options, binaries[binary]), drive);
        CheckMoved(tree, layout, kRowNames[row]);
        if (round >= 0) seconds[binary][row].push_back(run.seconds);
        if (row != Journaled) continue;
        const auto undo = RunChild({binaries[binary], "--undo", journal.string()}, drive);
        if (NamesIn(tree.In(layout)) != kFileCount + 1 || NamesIn(tree.Out(layout)) != 0) Fail("the undo left files behind");
        if (round >= 0) seconds[binary][Undo].push_back(undo.seconds);
      }
    }
  }
  fs::remove_all(tree.driveRoot);
  fs::remove(journal);
  fs::remove_all(journal.string() + ".kept");
  for (std::size_t binary = 0; binary < binaries.size(); ++binary) {
    double median[kRows] = {};
    std::printf("\n%s, journaled, medians of %d interleaved runs", workload.label, workload.rounds);
    std::printf(binaries.size() > 1 ? ", %s\n" : "\n", binaries[binary].c_str());
    for (int row = 0; row < kRows; ++row) {
      median[row] = Median(seconds[binary][row]);
      std::printf("  %-40s %9.1f ms\n", kRowNames[row], median[row] * 1e3);
    }
    std::printf("  --journal / plain: %.2f (target at most 1.1)\n", median[Journaled] / median[Plain]);
    std::printf("  --sync --journal / --sync: %.2f (target at most 1.1)\n", median[SyncJournaled] / median[Sync]);
    std::printf("  undo / plain import: %.2f (target at most 1.5)\n", median[Undo] / median[Plain]);
  }
}

// The calls of the command as strace traced them, by name, with "total" among them. The trace is
// counted line by line rather than by strace -c, which leaves out calls newer than it knows: the
// survey's getxattrat shows only by its number.
std::optional<std::map<std::string, long>> CountedCalls(const std::vector<std::string>& command,
                                                        const std::vector<std::pair<std::string, std::string>>& environment,
                                                        const fs::path& output) {
  if (std::system("strace -V >/dev/null 2>&1") != 0) return std::nullopt;
  std::vector<std::string> traced{"strace", "-f", "-qq", "-o", output.string()};
  traced.insert(traced.end(), command.begin(), command.end());
  RunChild(traced, environment);
  std::ifstream text(output);
  std::map<std::string, long> calls;
  for (std::string line; std::getline(text, line);) {
    // [pid] name(arguments) = result; a call another thread interrupted goes on in a line of
    // its own ("<... name resumed>"), which is the same call.
    std::size_t start = line.find_first_not_of("0123456789 ");
    if (start == std::string::npos || line.compare(start, 4, "<...") == 0) continue;
    const std::size_t end = line.find('(', start);
    if (end == std::string::npos) continue;
    std::string name = line.substr(start, end - start);
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) continue;
    if (name == "syscall_0x1d0") name = "getxattrat";
    ++calls[name];
    ++calls["total"];
  }
  return calls;
}

// Host calls of one import of 1,000 files of 4 KiB, per file, by kovalix and by the safe bare
// program, so that the calls kovalix makes beyond the safe work stand out.
void CountHostCalls(const fs::path& root) {
  const Layout& layout = kLayouts[0];
  const Tree tree = PlanTree(root, 9, layout);
  const Workload workload{"", std::vector<std::size_t>(kFileCount, kSmallest), 1};
  const struct {
    const char* who;
    std::vector<std::string> command;
    const char* target;
  } programs[] = {
      {"kovalix", KovalixWords(tree, layout), " (target at most 18)"},
      {"safe bare", {IMPORT_SAFE_BARE_BINARY, tree.In(layout).string(), tree.Out(layout).string(),
                     tree.Master(layout).string()}, ""},
  };
  std::printf("\nhost calls per moved file, 1,000 files of 4 KiB (traced by strace, the survey included)\n");
  for (const auto& program : programs) {
    PrepareTree(tree, layout, workload);
    const auto calls =
        CountedCalls(program.command, {{"KOVALIX_DRIVE_C", tree.driveRoot.string()}}, root / "calls.txt");
    if (!calls) {
      std::printf("  strace cannot be run here\n");
      break;
    }
    CheckMoved(tree, layout, (std::string(program.who) + " under strace").c_str());
    const auto count = [&](const char* name) {
      const auto found = calls->find(name);
      return found == calls->end() ? 0L : found->second;
    };
    const double all = double(count("total")) / kFileCount;
    // The copy's reads and writes: through the buffer, or handed to the kernel (copy_file_range),
    // with the read that meets the end. Every other read is of the listing, a few in all.
    const double copyCalls = double(count("copy_file_range") + count("read")) / kFileCount +
                             (count("copy_file_range") == 0 ? 1.0 : 0.0);
    std::printf("  %s: %.1f in all, %.1f beyond the copy's reads and writes%s\n", program.who, all, all - copyCalls,
                program.target);
    for (const auto& [name, number] : *calls) {
      if (name != "total" && number >= kFileCount) std::printf("    %-16s %6.2f\n", name.c_str(), double(number) / kFileCount);
    }
  }
  fs::remove_all(tree.driveRoot);
}

// Empties OUTPUTDIR of the listed names and puts them back in INPUTDIR with their listing,
// leaving every other name in both directories as it is.
void PrepareKeepingOthers(const Tree& tree, const Layout& layout, const Workload& workload) {
  // The copies take the listed names, in upper case.
  for (std::string name : tree.names) {
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    fs::remove(tree.Out(layout) / name);
  }
  fs::remove(tree.base / "MASTER.DIR");
  WriteListedFiles(tree, layout, workload);
}

void MakeOtherNames(const fs::path& directory, long count) {
  fs::create_directories(directory);
  const int dirfd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) Fail("cannot open " + directory.string());
  for (long number = 0; number < count; ++number) {
    char name[32];
    std::snprintf(name, sizeof name, "other%08ld.zip", number);
    const int fd = ::openat(dirfd, name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create a file in " + directory.string());
    ::close(fd);
  }
  ::close(dirfd);
}

// Imports of 1,000 files of 4 KiB into an empty OUTPUTDIR, into one that holds others other
// names, and from an INPUTDIR that holds them, with one `ls -f` of each large directory.
void MeasureOtherNames(const fs::path& root, long others, int rounds) {
  const Layout& layout = kLayouts[0];
  const Workload workload{"", std::vector<std::size_t>(kFileCount, kSmallest), rounds};
  enum Place { Empty, InOutput, InInput, kPlaces };
  std::vector<Tree> trees;
  for (int place = 0; place < kPlaces; ++place) {
    trees.push_back(PlanTree(root, 10 + static_cast<std::size_t>(place), layout));
    fs::create_directories(trees.back().In(layout));
    fs::create_directories(trees.back().Out(layout));
  }
  MakeOtherNames(trees[InOutput].Out(layout), others);
  MakeOtherNames(trees[InInput].In(layout), others);
  std::vector<double> seconds[kPlaces];
  std::vector<double> listOutput;
  std::vector<double> listInput;
  long peakKiB = 0;
  for (int round = -1; round < rounds; ++round) {
    for (int place = 0; place < kPlaces; ++place) {
      const Tree& tree = trees[place];
      PrepareKeepingOthers(tree, layout, workload);
      const auto run = RunChild(KovalixWords(tree, layout), {{"KOVALIX_DRIVE_C", tree.driveRoot.string()}});
      const std::size_t out = NamesIn(tree.Out(layout)) - (place == InOutput ? others : 0);
      const std::size_t in = NamesIn(tree.In(layout)) - (place == InInput ? others : 0);
      if (out != kFileCount || in != 1) Fail("an import left " + std::to_string(in) + " in IN and " + std::to_string(out) + " in OUT");
      if (round < 0) continue;
      seconds[place].push_back(run.seconds);
      peakKiB = std::max(peakKiB, run.peakKiB);
    }
    const double listedOutput = RunChild({"ls", "-f", trees[InOutput].Out(layout).string()}).seconds;
    const double listedInput = RunChild({"ls", "-f", trees[InInput].In(layout).string()}).seconds;
    if (round < 0) continue;
    listOutput.push_back(listedOutput);
    listInput.push_back(listedInput);
  }
  for (const Tree& tree : trees) fs::remove_all(tree.driveRoot);

  const double empty = Median(seconds[Empty]);
  const double inOutput = Median(seconds[InOutput]);
  const double inInput = Median(seconds[InInput]);
  std::printf("\n1,000 files of 4 KiB beside %ld other names, medians of %d interleaved runs\n", others, rounds);
  std::printf("  empty OUTPUTDIR %.1f ms; others in OUTPUTDIR %.1f ms; others in INPUTDIR %.1f ms\n", empty * 1e3,
              inOutput * 1e3, inInput * 1e3);
  std::printf("  ls -f of that OUTPUTDIR %.1f ms, of that INPUTDIR %.1f ms\n", Median(listOutput) * 1e3,
              Median(listInput) * 1e3);
  std::printf("  (others in OUTPUTDIR - empty) / ls -f: %.2f (target at most 1.2)\n", (inOutput - empty) / Median(listOutput));
  std::printf("  (others in INPUTDIR - empty) / ls -f: %.2f\n", (inInput - empty) / Median(listInput));
  // The other names are indexed as a survey of that directory indexes them, under the survey's
  // bound for a directory of a million names.
  std::printf("  kovalix peak memory: %.2f MiB (target under 32 MiB at a million names)\n", double(peakKiB) / 1024);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path root = kovalix::bench::MakeLowerCaseTempRoot("kovalix-import-bench");
  if (argc == 3 && std::strcmp(argv[1], "--other-names") == 0) {
    MeasureOtherNames(root, std::atol(argv[2]), 5);
    fs::remove_all(root);
    return 0;
  }
  if ((argc == 2 || argc == 3) && std::strcmp(argv[1], "--journal") == 0) {
    std::vector<std::string> binaries{KOVALIX_BINARY};
    if (argc == 3) binaries.emplace_back(argv[2]);
    MeasureJournal(root, {"1,000 files of 4 KiB", std::vector<std::size_t>(kFileCount, kSmallest), 11}, binaries);
    MeasureJournal(root, {"1,000 files of mixed sizes, 4 KiB to 4 MiB", MixedSizes(), 5}, binaries);
    fs::remove_all(root);
    return 0;
  }
  if (argc != 1) Fail("usage: import_bench [--other-names N | --journal [BINARY]]");
  const Workload workloads[] = {
      {"1,000 files of mixed sizes, 4 KiB to 4 MiB", MixedSizes(), 7},
      {"1,000 files of 4 KiB", std::vector<std::size_t>(kFileCount, kSmallest), 21},
  };
  for (const Workload& workload : workloads) {
    const Figures figures = Measure(root, workload);
    Report(workload, figures);
    std::fflush(stdout);
  }
  CountHostCalls(root);
  fs::remove_all(root);
  std::printf("\ntargets: 4 KiB files, lower case: kvx/safe at most 1.2, kvx/cp+rm at most 1.4\n");
  return 0;
}
