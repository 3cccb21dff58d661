// A tool file's place found as the host has it (its directory's real path and identity, its own
// identity when it is there) and held against the run's files as the run finds them.
#include "platform/host/tool_file_clash.h"

#include <sys/stat.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

std::optional<HostFileIdentity> IdentityOf(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return HostFileIdentity{status.st_dev, status.st_ino};
}

std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

// The directory part of a path ("." for none) and its last component.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// As the host follows links, at most this many in a row.
constexpr int kMostLinks = 40;

// The path a create through the path would make: a link to a missing name leads to that name.
std::string CreatedThrough(const std::string& path) {
  std::string reached = path;
  for (int links = 0; links < kMostLinks; ++links) {
    struct stat status{};
    if (::lstat(reached.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return reached;
    std::array<char, 4096> target{};
    const ssize_t length = ::readlink(reached.c_str(), target.data(), target.size());
    if (length <= 0 || static_cast<std::size_t>(length) == target.size()) return reached;
    const std::string leads(target.data(), static_cast<std::size_t>(length));
    reached = leads.starts_with('/') ? leads : Split(reached).first + "/" + leads;
  }
  return reached;
}

// Whether the two places are one file, or would be once either is created: a run looks a name up
// ignoring the case of a to z.
bool SameFile(const HostFileTarget& a, const HostFileTarget& b) {
  if (a.file && b.file) return *a.file == *b.file;
  return a.directory && a.directory == b.directory && EqualIgnoringCase(a.name, b.name);
}

std::optional<HostFileTarget> RunPlace(HostFiles& files, std::string_view text) {
  const auto path = files.HostPathOf(text);
  if (!path) return std::nullopt;
  return TargetOfHostPath(*path);
}

}  // namespace

HostFileTarget TargetOfHostPath(const std::string& hostPath) {
  HostFileTarget place;
  place.file = IdentityOf(hostPath);
  // A link at the name leads to the file that is written: its directory is the one that counts.
  std::string whole = place.file ? RealPath(hostPath) : CreatedThrough(hostPath);
  if (whole.empty()) whole = hostPath;
  const auto [directory, name] = Split(whole);
  place.name = name;
  place.directory = IdentityOf(directory);
  return place;
}

ToolFileClash FindToolFileClash(HostFiles& files, const std::string& hostPath, const RunFileTexts& run,
                                std::span<const std::string> otherToolFiles) {
  const HostFileTarget tool = TargetOfHostPath(hostPath);
  if (!tool.directory) return ToolFileClash::None;
  if (const auto listing = RunPlace(files, run.listing); listing && SameFile(tool, *listing)) {
    return ToolFileClash::Listing;
  }
  if (const auto master = RunPlace(files, run.master); master && SameFile(tool, *master)) {
    return ToolFileClash::MasterFile;
  }
  const auto inDirectory = [&](std::string_view directoryText) {
    const auto directory = files.HostPathOf(directoryText);
    return directory && IdentityOf(*directory) == tool.directory;
  };
  if (inDirectory(run.inputDir)) return ToolFileClash::InInputDir;
  if (inDirectory(run.outputDir)) return ToolFileClash::InOutputDir;
  for (const std::string& other : otherToolFiles) {
    if (SameFile(tool, TargetOfHostPath(other))) return ToolFileClash::OtherToolFile;
  }
  return ToolFileClash::None;
}

}  // namespace kovalix
