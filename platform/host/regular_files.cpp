// The regular files of a host directory, by their host names: one read of the directory through a
// descriptor of its own, each name's kind and identity from the directory entry where the file
// system gives them, else from an lstat.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "platform/dos/dos_path.h"
#include "platform/host/errors.h"
#include "platform/host/path_resolution.h"
#include "platform/host/search.h"

namespace kovalix {

DosResult<std::vector<HostFileName>> HostSearch::ListRegularFiles(std::string_view text) {
  auto path = index_.Parse(text);
  if (!path) return std::unexpected(path.error());
  path->TakeNameAsDirectory();
  const auto directory = ResolveDirectories(index_, *path);
  if (!directory) return std::unexpected(directory.error());
  const int fd = ::openat(directory->fd, directory->Reach("").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(ReportHostError(index_.DeviceErrors(), errno, HostCall::Open));
  const std::unique_ptr<DIR, int (*)(DIR*)> stream(::fdopendir(fd), ::closedir);
  if (!stream) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(ReportHostError(index_.DeviceErrors(), error, HostCall::Open));
  }
  const auto device = static_cast<std::uint64_t>(directory->status.st_dev);
  std::vector<HostFileName> files;
  errno = 0;
  while (const dirent* entry = ::readdir(stream.get())) {
    const std::string_view name = entry->d_name;
    bool regular = entry->d_type == DT_REG;
    HostFileIdentity identity{device, static_cast<std::uint64_t>(entry->d_ino)};
    // On FUSE a directory entry's inode number need not be its file's (a FAT driver gives none).
    if (entry->d_type == DT_UNKNOWN || directory->foldsCase) {
      struct stat status{};
      regular = ::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(status.st_mode);
      identity = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)};
    }
    if (regular) files.push_back(HostFileName{std::string(name), identity});
    errno = 0;
  }
  if (errno != 0) return std::unexpected(ReportHostError(index_.DeviceErrors(), errno, HostCall::Read));
  // The names the program changed beyond what the read shows (a dry run's) are as the lookups see them.
  HostActions& actions = index_.Actions();
  if (const ChangedNames* changed = actions.NamesChangedIn(directory->status)) {
    std::erase_if(files, [&](const HostFileName& file) { return changed->contains(file.name); });
    for (const auto& [name, file] : *changed) {
      struct stat status{};
      if (file < 0 || actions.Status(directory->fd, directory->Reach(name).c_str(), status, AT_SYMLINK_NOFOLLOW) != 0 ||
          !S_ISREG(status.st_mode)) {
        continue;
      }
      files.push_back(HostFileName{name, {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino)}});
    }
  }
  std::ranges::sort(files, {}, &HostFileName::name);
  return files;
}

}  // namespace kovalix
