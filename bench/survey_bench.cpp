// The presence survey of 1,000 listing entries against two directories of 100,000 files each,
// beside one plain read of both directories, in the same run. The survey should cost about one
// read of each directory, not one per entry: the target is a ratio of at most 3. The directories
// lie eight levels down and are surveyed once more through their paths in upper case, as the
// driver gets them from the command line, so that every directory above them is looked up
// ignoring case too.

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "driver/presence_survey.h"
#include "driver/run_state.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kFilesPerDirectory = 100'000;
constexpr int kEntries = 1'000;
// INPUTDIR holds numbers 0 to 99,999 and OUTPUTDIR 50,000 to 149,999; the entries spread over 0 to
// 199,999, so a quarter lie only in INPUTDIR, a quarter in both, a quarter only in OUTPUTDIR and a
// quarter in neither.
constexpr int kOutputFirst = 50'000;
constexpr int kEntryStep = 200;

std::string FileName(int number) {
  char name[16];
  std::snprintf(name, sizeof name, "f%07d.zip", number);
  return name;
}

void MakeFiles(const std::filesystem::path& directory, int first) {
  std::filesystem::create_directory(directory);
  for (int number = first; number < first + kFilesPerDirectory; ++number) {
    const int fd = ::open((directory / FileName(number)).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create a file in " + directory.string());
    ::close(fd);
  }
}

long PlainDirectoryRead(const std::filesystem::path& directory) {
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) throw std::runtime_error("cannot read " + directory.string());
  long names = 0;
  while (::readdir(dir) != nullptr) ++names;
  ::closedir(dir);
  return names;
}

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

double TimePlainRead(const std::filesystem::path& in, const std::filesystem::path& out) {
  const auto start = Clock::now();
  const long names = PlainDirectoryRead(in) + PlainDirectoryRead(out);
  const double seconds = Seconds(Clock::now() - start);
  if (names != 2 * (kFilesPerDirectory + 2)) throw std::runtime_error("unexpected directory contents");
  return seconds;
}

std::string UpperCase(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

void ListEntries() {
  kovalix::Entries().rows.clear();
  for (int entry = 0; entry < kEntries; ++entry) {
    std::string nameField = UpperCase(FileName(entry * kEntryStep));
    nameField.resize(12, ' ');
    kovalix::Entries().rows.push_back({nameField, "BENCHMARK ENTRY", kovalix::EntryMark::Unplaced});
  }
}

double TimeSurvey() {
  ListEntries();
  const auto start = Clock::now();
  kovalix::SurveyPresence();
  return Seconds(Clock::now() - start);
}

// Each quarter of the entries must end with the mark its place gives.
void CheckMarks() {
  int counts[3] = {};
  for (const auto& entry : kovalix::Entries().rows) ++counts[static_cast<int>(entry.mark)];
  if (counts[0] != kEntries / 4 || counts[1] != kEntries / 4 || counts[2] != kEntries / 2) {
    throw std::runtime_error("the survey's marks are wrong: " + std::to_string(counts[0]) + " " +
                             std::to_string(counts[1]) + " " + std::to_string(counts[2]));
  }
}

}  // namespace

int main() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kovalix-bench-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const std::filesystem::path root = pattern;
  const std::filesystem::path deep = root / "a/b/c/d/e/f/g";
  const std::filesystem::path in = deep / "in";
  const std::filesystem::path out = deep / "out";
  int status = 0;
  try {
    std::filesystem::create_directories(deep);
    MakeFiles(in, 0);
    MakeFiles(out, kOutputFirst);
    kovalix::ResetRunState();
    kovalix::Arguments().INPUTDIR = in.string();
    kovalix::Arguments().OUTPUTDIR = out.string();

    (void)TimePlainRead(in, out);  // brings both directories into the host's caches
    const double plain = TimePlainRead(in, out);
    const double survey = TimeSurvey();
    CheckMarks();
    const double again = TimeSurvey();
    CheckMarks();
    kovalix::Arguments().INPUTDIR = UpperCase(in.string());
    kovalix::Arguments().OUTPUTDIR = UpperCase(out.string());
    const double upperCased = TimeSurvey();
    CheckMarks();

    std::printf("plain read of both directories (%d files each): %9.3f ms\n", kFilesPerDirectory, plain * 1e3);
    std::printf("survey of %d entries, first:                    %9.3f ms\n", kEntries, survey * 1e3);
    std::printf("survey of %d entries, directories unchanged:    %9.3f ms\n", kEntries, again * 1e3);
    std::printf("survey of %d entries, paths in upper case:      %9.3f ms\n", kEntries, upperCased * 1e3);
    std::printf("ratio first survey / plain read: %.2f (target at most 3)\n", survey / plain);
    std::printf("ratio upper-case survey / plain read: %.2f (target at most 3)\n", upperCased / plain);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "survey_bench: %s\n", e.what());
    status = 1;
  }
  std::filesystem::remove_all(root);
  return status;
}
