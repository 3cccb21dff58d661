// The host's facts about a file for the run's journal: its absolute path, identity, size, mode,
// owner and times, and where the last append through a handle went; and the journal's sync that a
// copy's placement owes it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <utility>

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
  // A check of the same path just before (of a copy the run has placed) has found the file
  // already: only its status is taken anew. Anything else is looked up afresh.
  std::optional<HostEntry> looked = index_.TakeLookup(path->Key());
  if (looked && (!looked->Exists() || looked->name.empty())) looked.reset();
  if (looked) {
    struct stat now{};
    const int follow = looked->nameIsLink ? 0 : AT_SYMLINK_NOFOLLOW;
    if (::fstatat(looked->directory.fd, looked->Reach().c_str(), &now, follow) == 0) {
      looked->status = now;
    } else {
      looked.reset();
    }
  }
  auto entry = looked ? DosResult<HostEntry>(std::move(*looked)) : ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) {
    JournaledFile missing;
    missing.path = Absolute(entry->Path());
    missing.exists = false;
    return missing;
  }
  const struct stat status = *entry->status;
  auto attributes = withAttributes ? UserAttributesOf(entry->directory.Through(entry->name))
                                   : std::vector<std::pair<std::string, std::string>>{};
  std::string hostPath = Absolute(entry->Path());
  index_.KeepLookup(path->Key(), std::move(*entry));
  return JournaledFileOf(std::move(hostPath), status, std::move(attributes));
}

// The hold's descriptor and the status its open found give what a lookup would, with no call but
// the attributes'. A source held without a lease keeps no descriptor, and is looked up.
DosResult<JournaledFile> HostFiles::DescribeHeldSource(std::string_view text, const FileSnapshot& snapshot) {
  const SourceLease* const lease = heldLeases_.On(snapshot.identity);
  const std::shared_ptr<const SharedDescriptor> descriptor = lease != nullptr ? lease->Descriptor() : nullptr;
  const std::optional<HostDirectory> directory = index_.Held().WithIdentity(snapshot.directory);
  if (descriptor == nullptr || !directory) return DescribeFile(text, true);
  return JournaledFileOf(Absolute(JoinHostPath(directory->path, snapshot.hostName)), lease->Status(),
                         UserAttributesOfOpen(descriptor->Fd()));
}

std::expected<void, int> HostFiles::PayOwedJournalSync() {
  if (owedJournal_ >= 0) {
    const int journal = std::exchange(owedJournal_, -1);
    int synced = -1;
    do {
      synced = ::fdatasync(journal);
    } while (synced < 0 && errno == EINTR);
    if (synced < 0) journalSyncError_ = errno;
  }
  if (journalSyncError_ != 0) {
    errno = journalSyncError_;
    return std::unexpected(journalSyncError_);
  }
  return {};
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
