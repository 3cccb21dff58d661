// The tree snapshot: every entry by lstat, in name order, with a file's bytes.
#include "tests/support/tree_snapshot.h"

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "tests/support/test_support.h"

namespace kovalix::testing {
namespace {

std::string Nanoseconds(const timespec& time) {
  return std::to_string(time.tv_sec) + "." + std::to_string(time.tv_nsec);
}

// lstat: a link is listed as a link, never followed out of the tree.
std::string EntryLine(const std::filesystem::path& root, const std::filesystem::path& entry) {
  struct stat facts {};
  if (::lstat(entry.c_str(), &facts) != 0) return entry.string() + " vanished\n";
  std::string line = std::filesystem::relative(entry, root).string();
  line += S_ISDIR(facts.st_mode) ? " dir" : S_ISREG(facts.st_mode) ? " file" : " other";
  line += " mode " + std::to_string(facts.st_mode & 07777);
  line += " size " + std::to_string(facts.st_size);
  line += " mtime " + Nanoseconds(facts.st_mtim) + " ctime " + Nanoseconds(facts.st_ctim);
  if (S_ISREG(facts.st_mode)) line += " bytes " + ReadFileBytes(entry);
  return line + "\n";
}

}  // namespace

std::string TreeSnapshot(const std::filesystem::path& root) {
  std::vector<std::filesystem::path> entries{root};
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) entries.push_back(entry.path());
  std::ranges::sort(entries);
  std::string snapshot;
  for (const auto& entry : entries) snapshot += EntryLine(root, entry);
  return snapshot;
}

}  // namespace kovalix::testing
