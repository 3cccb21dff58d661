// A tool file's place found as the host has it (its directory's real path and identity, its own
// identity when it is there) and held against the run's files as the run finds them.
#include "platform/host/tool_file_clash.h"

#include <sys/stat.h>

#include <cstdlib>
#include <memory>
#include <optional>

#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// Where a host path leads: its file's identity when it is there, and the directory that holds
// it with the name the file has or would get there.
struct Place {
  std::optional<HostFileIdentity> file;
  std::optional<HostFileIdentity> directory;
  std::string name;
};

std::optional<HostFileIdentity> IdentityOf(const std::string& path) {
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0) return std::nullopt;
  return HostFileIdentity{status.st_dev, status.st_ino};
}

std::string RealPath(const std::string& path) {
  const std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  return real != nullptr ? std::string(real.get()) : std::string();
}

Place PlaceOf(const std::string& path) {
  Place place;
  place.file = IdentityOf(path);
  // A link at the name leads to the file that is written: its directory is the one that counts.
  std::string whole = place.file ? RealPath(path) : std::string();
  if (whole.empty()) whole = path;
  const std::size_t slash = whole.find_last_of('/');
  const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : whole.substr(0, slash);
  place.name = slash == std::string::npos ? whole : whole.substr(slash + 1);
  place.directory = IdentityOf(directory);
  return place;
}

// Whether the two places are one file, or would be once either is created: a run looks a name up
// ignoring the case of a to z.
bool SameFile(const Place& a, const Place& b) {
  if (a.file && b.file) return *a.file == *b.file;
  return a.directory && a.directory == b.directory && EqualIgnoringCase(a.name, b.name);
}

std::optional<Place> RunPlace(HostFiles& files, std::string_view text) {
  const auto path = files.HostPathOf(text);
  if (!path) return std::nullopt;
  return PlaceOf(*path);
}

}  // namespace

ToolFileClash FindToolFileClash(HostFiles& files, const std::string& hostPath, const RunFileTexts& run,
                                std::span<const std::string> otherToolFiles) {
  const Place tool = PlaceOf(hostPath);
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
    if (SameFile(tool, PlaceOf(other))) return ToolFileClash::OtherToolFile;
  }
  return ToolFileClash::None;
}

}  // namespace kovalix
