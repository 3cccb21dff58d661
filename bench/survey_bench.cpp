// The presence survey of 1,000 listing entries against two directories of 1,000, 100,000 and
// 1,000,000 names each (or of the sizes given), beside `ls -f` of both directories, taking turns
// in one run. The survey
// runs in a process of its own (this program started again with --survey), so that its time is
// that of a whole process like the two `ls -f`, and its peak memory its own. The directories are
// surveyed through their paths in upper case, as the driver gets them from the command line, so
// that every directory of the path is looked up ignoring case.
//
// Usage: survey_bench [NAMES...]   (names in each directory; 1000 100000 1000000 by default)
//
// The directories lie in the system's temporary directory (TMPDIR) and are removed at the end.

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/process_timing.h"
#include "driver/import_run.h"
#include "driver/presence_survey.h"
#include "platform/host/services.h"

namespace fs = std::filesystem;
using kovalix::bench::Fail;
using kovalix::bench::Median;
using kovalix::bench::RunChild;

namespace {

constexpr int kEntries = 1'000;

struct Scale {
  int names;  // in each directory
  int rounds;
};
// Fewer rounds for larger directories, which take long to make and to read.
int RoundsFor(int names) { return names <= 10'000 ? 21 : names <= 100'000 ? 11 : 5; }

// INPUTDIR holds numbers 0 to names - 1 and OUTPUTDIR names / 2 to names * 3 / 2 - 1; the entries
// spread over 0 to 2 x names - 1, so a quarter lie only in INPUTDIR, a quarter in both, a quarter
// only in OUTPUTDIR and a quarter in neither.
int OutputFirst(int names) { return names / 2; }
int EntryNumber(int entry, int names) { return static_cast<int>(std::int64_t{entry} * 2 * names / kEntries); }

std::string FileName(int number) {
  char name[24];
  std::snprintf(name, sizeof name, "f%07d.zip", number);
  return name;
}

void MakeFiles(const fs::path& directory, int first, int count) {
  fs::create_directory(directory);
  const int dirfd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) Fail("cannot open " + directory.string());
  for (int number = first; number < first + count; ++number) {
    const int fd = ::openat(dirfd, FileName(number).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) Fail("cannot create a file in " + directory.string());
    ::close(fd);
  }
  ::close(dirfd);
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The survey itself, in the child: every entry must end with the mark its place gives.
int SurveyChild(const char* in, const char* out, int names) {
  kovalix::HostDosServices host;
  kovalix::ImportRun run(host.Services());
  run.arguments.INPUTDIR = in;
  run.arguments.OUTPUTDIR = out;
  for (int entry = 0; entry < kEntries; ++entry) {
    std::string nameField = UpperCase(FileName(EntryNumber(entry, names)));
    nameField.resize(12, ' ');
    run.entries.rows.push_back({nameField, "BENCHMARK ENTRY", kovalix::EntryMark::Unplaced});
  }
  kovalix::SurveyPresence(run);
  int counts[3] = {};
  for (const auto& entry : run.entries.rows) ++counts[static_cast<int>(entry.mark)];
  if (counts[0] != kEntries / 4 || counts[1] != kEntries / 4 || counts[2] != kEntries / 2) {
    std::fprintf(stderr, "survey marks wrong: %d %d %d\n", counts[0], counts[1], counts[2]);
    return 1;
  }
  return 0;
}

void MeasureScale(const fs::path& root, const Scale& scale) {
  const fs::path directory = root / std::to_string(scale.names);
  fs::create_directories(directory);
  const fs::path in = directory / "in";
  const fs::path out = directory / "out";
  MakeFiles(in, 0, scale.names);
  MakeFiles(out, OutputFirst(scale.names), scale.names);

  const std::vector<std::string> survey = {"/proc/self/exe", "--survey", UpperCase(in.string()), UpperCase(out.string()),
                                           std::to_string(scale.names)};
  std::vector<double> surveySeconds;
  std::vector<double> listSeconds;
  long peakKiB = 0;
  for (int round = -1; round < scale.rounds; ++round) {
    const auto surveyed = RunChild(survey);
    const double listed = RunChild({"ls", "-f", in.string()}).seconds + RunChild({"ls", "-f", out.string()}).seconds;
    if (round < 0) continue;
    surveySeconds.push_back(surveyed.seconds);
    listSeconds.push_back(listed);
    peakKiB = std::max(peakKiB, surveyed.peakKiB);
  }
  fs::remove_all(directory);

  const double surveyMedian = Median(surveySeconds);
  const double listMedian = Median(listSeconds);
  std::printf("%10d %12.2f %12.2f %9.2f %12.2f\n", scale.names, surveyMedian * 1e3, listMedian * 1e3,
              surveyMedian / listMedian, double(peakKiB) / 1024);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 5 && std::strcmp(argv[1], "--survey") == 0) return SurveyChild(argv[2], argv[3], std::atoi(argv[4]));

  const fs::path root = kovalix::bench::MakeLowerCaseTempRoot("kovalix-survey-bench");
  std::printf("survey of %d entries against two directories; medians of interleaved runs\n", kEntries);
  std::printf("%10s %12s %12s %9s %12s\n", "names each", "survey ms", "2 x ls -f ms", "ratio", "survey MiB");
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes = {1'000, 100'000, 1'000'000};
  for (const int names : sizes) MeasureScale(root, Scale{names, RoundsFor(names)});
  fs::remove_all(root);
  std::printf("targets: ratio at most 2 at 1,000 names, at most 1.4 at 1,000,000; peak memory under 8 MiB at "
              "100,000 names, under 32 MiB at 1,000,000\n");
  return 0;
}
