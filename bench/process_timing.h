#pragma once

// Whole-process measurements shared by the benchmarks: a command is started as a child with its
// standard output and error thrown away, and timed from its start to its reaping.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace kovalix::bench {

struct ChildRun {
  double seconds = 0;
  long peakKiB = 0;  // the child's own peak resident memory
};

[[noreturn]] inline void Fail(const std::string& what) {
  std::fprintf(stderr, "benchmark: %s\n", what.c_str());
  std::exit(1);
}

// Runs command (found on PATH when it holds no slash) with the variables added to the
// environment, and fails the benchmark when it does not end with exit code 0.
inline ChildRun RunChild(const std::vector<std::string>& command,
                         const std::vector<std::pair<std::string, std::string>>& environment = {}) {
  std::vector<std::string> words = command;
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    for (const auto& [name, value] : environment) ::setenv(name.c_str(), value.c_str(), 1);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDERR_FILENO);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(command[0] + " failed");
  return {seconds, usage.ru_maxrss};
}

inline double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::ranges::sort(values);
  return values[values.size() / 2];
}

// A fresh directory in the system's temporary directory whose own name has no upper-case letter,
// so that a path through it is spelled in lower case all the way.
inline std::filesystem::path MakeLowerCaseTempRoot(const std::string& stem) {
  const std::filesystem::path root =
      std::filesystem::temp_directory_path() / (stem + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(root);
  std::filesystem::create_directories(root);
  return root;
}

}  // namespace kovalix::bench
