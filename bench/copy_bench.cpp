// Times CopyFileBuffered with the shipped buffer (the 4,096 paragraphs handed back at start-up,
// mode 0, no expanded-memory manager) beside `cp -p` of the same file, a bare loop of 61,440-byte
// read and write calls, the same loop with the destination's space reserved first (fallocate,
// keeping the size; what was not used given back), and the copy in the kernel with the space
// reserved (fallocate, then one copy_file_range for the whole file), for files of 1 MiB, 64 MiB
// and 1 GiB whose pages are in the cache (and 4 MiB), and prints the medians and their ratios.
//
// Usage: copy_bench [directory]  (default: a fresh directory in the system's temporary directory)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "fileutil/buffered_copy.h"
#include "platform/dos/dos_services.h"
#include "platform/host/services.h"
#include "tests/support/named_delete.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMiB = 1024 * 1024;
constexpr std::size_t kCallBytes = 61440;

struct SizeRun {
  std::size_t bytes;
  int repetitions;
};
constexpr SizeRun kSizes[] = {{kMiB, 101}, {4 * kMiB, 51}, {64 * kMiB, 11}, {1024 * kMiB, 7}};

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "copy_bench: %s\n", what.c_str());
  std::exit(1);
}

void MakeSource(const fs::path& path, std::size_t size) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) Fail("cannot create " + path.string());
  std::vector<char> block(kMiB);
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 2654435761u >> 24);
  for (std::size_t written = 0; written < size; written += block.size()) {
    block[0] = static_cast<char>(written / kMiB);  // no two MiB alike
    if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size())) Fail("cannot write the source");
  }
  ::close(fd);
}

// Reads the whole file once, so that every method finds its pages in the cache.
void WarmCache(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<char> buffer(kMiB);
  while (::read(fd, buffer.data(), buffer.size()) > 0) {
  }
  ::close(fd);
}

void CopyWithCp(const fs::path& source, const fs::path& destination) {
  const pid_t child = ::fork();
  if (child == 0) {
    ::execlp("cp", "cp", "-p", source.c_str(), destination.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("cp failed");
}

enum class Reserve : bool { No, Yes };

// What the copy can do at best with calls of its size: read, write, carry the time over; with
// the destination's space reserved before the loop when asked.
void CopyWithLoop(const fs::path& source, const fs::path& destination, Reserve reserve) {
  const int in = ::open(source.c_str(), O_RDONLY);
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) Fail("bare loop cannot open its files");
  struct stat status{};
  ::fstat(in, &status);
  if (reserve == Reserve::Yes) (void)::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, status.st_size);
  alignas(4096) static char buffer[kCallBytes];
  for (;;) {
    const ssize_t count = ::read(in, buffer, sizeof buffer);
    if (count < 0) Fail("bare loop read failed");
    if (count == 0) break;
    if (::write(out, buffer, static_cast<std::size_t>(count)) != count) Fail("bare loop write failed");
  }
  if (reserve == Reserve::Yes) (void)::ftruncate(out, ::lseek(out, 0, SEEK_CUR));
  const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  ::futimens(out, times);
  ::close(in);
  ::close(out);
}

// The kernel's copy with the room reserved: what the routine's copy does at best once it hands the
// file to the host.
void CopyWithReservedKernel(const fs::path& source, const fs::path& destination) {
  const int in = ::open(source.c_str(), O_RDONLY);
  const int out = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (in < 0 || out < 0) Fail("kernel copy cannot open its files");
  struct stat status{};
  ::fstat(in, &status);
  (void)::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, status.st_size);
  for (off_t copied = 0; copied < status.st_size;) {
    const ssize_t count = ::copy_file_range(in, nullptr, out, nullptr, static_cast<std::size_t>(status.st_size - copied), 0);
    if (count <= 0) Fail("copy_file_range failed");
    copied += count;
  }
  const timespec times[2] = {status.st_atim, status.st_mtim};
  ::futimens(out, times);
  ::close(in);
  ::close(out);
}

void CopyWithBareLoop(const fs::path& source, const fs::path& destination) {
  CopyWithLoop(source, destination, Reserve::No);
}

void CopyWithReservedLoop(const fs::path& source, const fs::path& destination) {
  CopyWithLoop(source, destination, Reserve::Yes);
}

void CopyWithRoutine(const kovalix::DosServices& dos, const fs::path& source, const fs::path& destination) {
  const std::int16_t mode = 0;
  kovalix::UtilityResult result = -1;
  kovalix::CopyFileBuffered(dos, mode, source.string() + '\0', destination.string() + '\0', result);
  if (result != 0) Fail("CopyFileBuffered gave " + std::to_string(result));
}

// Each method writes into a directory of its own and removes its own destination between
// rounds, the routine through the platform as the program would: in an import nobody else
// changes OUTPUTDIR, so the routine never has to read a directory again that another changed.
void RemoveWithHost(const fs::path& destination) { fs::remove(destination); }
// A copy just placed can read as changed to the platform's delete (the placement keeps the
// status it saw before it set the copy's times and permissions); the host removes it then, so that
// no round's copy pays for replacing the last one.
void RemoveWithPlatform(kovalix::FileServices& files, const fs::path& destination) {
  if (!kovalix::testing::DeleteNamedFile(files, destination.string())) fs::remove(destination);
}

struct Method {
  const char* name;
  std::function<void(const fs::path&, const fs::path&)> copy;
  std::function<void(const fs::path&)> remove;
  std::vector<double> seconds;
};

double Median(std::vector<double> values) {
  std::ranges::sort(values);
  return values[values.size() / 2];
}

std::string SizeText(std::size_t bytes) {
  return bytes >= 1024 * kMiB ? std::to_string(bytes / (1024 * kMiB)) + " GiB" : std::to_string(bytes / kMiB) + " MiB";
}

}  // namespace

int main(int argc, char** argv) {
  fs::path directory;
  if (argc > 1) {
    directory = argv[1];
    fs::create_directories(directory);
  } else {
    std::string pattern = (fs::temp_directory_path() / "kovalix-copy-bench-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary directory");
    directory = pattern;
  }
  kovalix::HostDosServices host;
  const kovalix::DosServices dos = host.Services();
  // What start-up hands back; the copy takes its buffer from it.
  dos.memory.ReleaseProgramMemory(4096);

  std::printf("%-7s %10s %10s %10s %10s %10s %9s %9s %9s %9s\n", "size", "cp ms", "bare ms", "reserve ms", "kernel ms",
              "copy ms", "copy/cp", "copy/bare", "resv/cp", "krnl/cp");
  for (const SizeRun& run : kSizes) {
    const fs::path source = directory / "source.dat";
    MakeSource(source, run.bytes);
    Method methods[] = {{"cp", CopyWithCp, RemoveWithHost, {}},
                        {"bare", CopyWithBareLoop, RemoveWithHost, {}},
                        {"reserve", CopyWithReservedLoop, RemoveWithHost, {}},
                        {"kernel", CopyWithReservedKernel, RemoveWithHost, {}},
                        {"copy", [&](const fs::path& from, const fs::path& to) { CopyWithRoutine(dos, from, to); },
                         [&](const fs::path& destination) { RemoveWithPlatform(dos.files, destination); },
                         {}}};
    for (const Method& method : methods) fs::create_directories(directory / method.name);
    // One untimed round, then the methods take turns so that drifts of the machine touch them alike.
    for (int round = -1; round < run.repetitions; ++round) {
      for (Method& method : methods) {
        const fs::path destination = directory / method.name / "dest.dat";
        method.remove(destination);
        WarmCache(source);
        const auto start = std::chrono::steady_clock::now();
        method.copy(source, destination);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (round >= 0) method.seconds.push_back(seconds);
      }
    }
    for (Method& method : methods) method.remove(directory / method.name / "dest.dat");
    fs::remove(source);
    const double cp = Median(methods[0].seconds);
    const double bare = Median(methods[1].seconds);
    const double reserved = Median(methods[2].seconds);
    const double kernel = Median(methods[3].seconds);
    const double copy = Median(methods[4].seconds);
    std::printf("%-7s %10.3f %10.3f %10.3f %10.3f %10.3f %9.3f %9.3f %9.3f %9.3f\n", SizeText(run.bytes).c_str(),
                cp * 1e3, bare * 1e3, reserved * 1e3, kernel * 1e3, copy * 1e3, copy / cp, copy / bare, reserved / cp,
                kernel / cp);
    std::fflush(stdout);
  }
  if (argc <= 1) fs::remove_all(directory);
  std::printf("targets: copy/cp <= 1 up to 4 MiB, <= 0.85 at 64 MiB and 1 GiB\n");
  return 0;
}
