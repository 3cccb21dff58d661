// Times a whole import of 1,000 listed files of mixed sizes beside a shell script that makes the
// same moves with `cp -p` and `rm`, on the same tree, in the same run, and reports the import's
// peak memory.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr int kFileCount = 1000;
constexpr std::size_t kSmallest = 4 * 1024;
constexpr std::size_t kLargest = 4 * 1024 * 1024;

struct Listed {
  std::string name;
  std::size_t size;
};

// Sizes spread evenly on a log scale between the smallest and the largest.
std::vector<Listed> ChooseFiles() {
  std::mt19937 random(1991);
  std::uniform_real_distribution<double> exponent(std::log(double(kSmallest)), std::log(double(kLargest)));
  std::vector<Listed> files;
  for (int i = 0; i < kFileCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "F%04d.DAT", i);
    files.push_back({name, static_cast<std::size_t>(std::exp(exponent(random)))});
  }
  return files;
}

void MakeTree(const fs::path& root, const std::vector<Listed>& files) {
  fs::remove_all(root);
  fs::create_directories(root / "in");
  fs::create_directories(root / "out");
  std::string content(kLargest, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 2654435761u >> 24);
  std::ofstream listing(root / "in" / "files.bbs", std::ios::binary);
  for (const auto& file : files) {
    std::ofstream(root / "in" / file.name, std::ios::binary).write(content.data(), std::streamsize(file.size));
    std::string line = file.name;
    line.resize(12, ' ');
    listing << line << " A file of " << file.size << " bytes for the import benchmark\r\n";
  }
}

struct Measured {
  double seconds;
  long peakKiB;
};

Measured RunAndMeasure(const std::vector<std::string>& command) {
  std::vector<char*> argv;
  std::vector<std::string> copy = command;
  for (auto& word : copy) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child == 0) {
    std::freopen("/dev/null", "w", stdout);
    execvp(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", command[0].c_str());
    std::exit(1);
  }
  return {seconds, usage.ru_maxrss};
}

}  // namespace

int main() {
  const fs::path root = fs::temp_directory_path() / ("kovalix-import-bench-" + std::to_string(getpid()));
  const auto files = ChooseFiles();
  std::size_t total = 0;
  for (const auto& file : files) total += file.size;

  MakeTree(root, files);
  const std::string in = (root / "in").string();
  const std::string out = (root / "out").string();
  const Measured import =
      RunAndMeasure({KOVALIX_BINARY, in, out, (root / "master.dir").string(), "46", "004"});
  const bool emptied = fs::file_size(root / "in" / "files.bbs") == 0;

  MakeTree(root, files);
  const fs::path script = root / "moves.sh";
  {
    std::ofstream moves(script);
    for (const auto& file : files) {
      moves << "cp -p " << in << '/' << file.name << ' ' << out << '/' << file.name << " && rm " << in << '/'
            << file.name << '\n';
    }
  }
  const Measured shell = RunAndMeasure({"sh", script.string()});
  fs::remove_all(root);

  std::printf("files: %d, %.1f MiB in all\n", kFileCount, double(total) / (1024 * 1024));
  std::printf("import:  %.3f s (listing emptied: %s)\n", import.seconds, emptied ? "yes" : "NO");
  std::printf("cp + rm: %.3f s\n", shell.seconds);
  std::printf("ratio import / script: %.2f (target at most 1.2)\n", import.seconds / shell.seconds);
  std::printf("import peak memory: %.2f MiB (target under 8 MiB)\n", double(import.peakKiB) / 1024);
  return 0;
}
