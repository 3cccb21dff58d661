// The host's facts about a file for the run's journal: its absolute path, identity, size, mode,
// owner and times, and where the last append through a handle went.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "platform/host/files.h"
#include "platform/host/journaled_status.h"
#include "platform/host/path_resolution.h"
#include "platform/host/user_attributes.h"

namespace kovalix {
namespace {

// A host path relative to the working directory, made whole. The program never changes its
// working directory, so it is asked for once.
std::string Absolute(std::string path) {
  if (path.starts_with('/')) return path;
  static const std::string working = [] {
    const std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free);
    return cwd != nullptr ? std::string(cwd.get()) : std::string();
  }();
  if (working.empty()) return path;
  if (path == ".") return working;
  return JoinHostPath(working, path.starts_with("./") ? std::string_view(path).substr(2) : path);
}

}  // namespace

DosResult<std::string> HostFiles::HostPathOf(std::string_view text) {
  const auto& path = index_.Parse(text);
  if (!path) return std::unexpected(path.error());
  const auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  return Absolute(entry->Path());
}

DosResult<JournaledFile> HostFiles::DescribeFile(std::string_view text, bool withAttributes) {
  const auto& path = index_.Parse(text);
  if (!path) return std::unexpected(path.error());
  const auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) {
    JournaledFile missing;
    missing.path = Absolute(entry->Path());
    missing.exists = false;
    return missing;
  }
  const struct stat& status = *entry->status;
  return JournaledFileOf(Absolute(entry->Path()), status,
                         withAttributes ? UserAttributesOf(entry->directory.Through(entry->name))
                                        : std::vector<std::pair<std::string, std::string>>{});
}

DosResult<std::uint64_t> HostFiles::OpenFileSize(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  struct stat status{};
  if (file->fd < 0 || ::fstat(file->fd, &status) != 0) return std::unexpected(DosError::InvalidFunction);
  return static_cast<std::uint64_t>(status.st_size);
}

DosResult<AppendPlace> HostFiles::LastAppend(FileHandle handle) {
  const OpenedFile* file = files_.Find(handle);
  if (file == nullptr) return std::unexpected(DosError::InvalidHandle);
  if (!file->lastAppend) return std::unexpected(DosError::InvalidFunction);
  return AppendPlace{static_cast<std::uint64_t>(file->lastAppend->start), file->lastAppend->overwritten};
}

}  // namespace kovalix
