// The run's journal on the host: one O_APPEND write per line, each whole or reported as failed,
// and an fdatasync before an announced step when moves are synced (for a copy, by its placement).
#include "platform/host/journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/host/run_marks.h"
#include "platform/host/user_attributes.h"
#include "platform/host/whole_copy.h"

namespace kovalix {

std::expected<HostJournal, std::string> HostJournal::Open(const std::string& path, HostFiles& files,
                                                           MoveDurability durability) {
  int descriptor = -1;
  do {
    descriptor = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
  } while (descriptor < 0 && errno == EINTR);
  if (descriptor < 0) return std::unexpected(std::string(std::strerror(errno)));
  // A journal is read back by the next run: a device or a pipe cannot be.
  struct stat status{};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    const int error = S_ISREG(status.st_mode) ? errno : EINVAL;
    ::close(descriptor);
    return std::unexpected(error == EINVAL ? std::string("not a regular file") : std::string(std::strerror(error)));
  }
  if (::fcntl(descriptor, F_SETFL, O_APPEND) != 0) {
    const int error = errno;
    ::close(descriptor);
    return std::unexpected(std::string(std::strerror(error)));
  }
  (void)MarkRunUnderWay(descriptor, static_cast<std::uint32_t>(::getpid()));
  return HostJournal(descriptor, path, files, durability);
}

HostJournal::HostJournal(HostJournal&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      path_(std::move(other.path_)),
      files_(other.files_),
      durability_(other.durability_) {}

HostJournal::~HostJournal() {
  if (descriptor_ >= 0) ::close(descriptor_);
}

// A write cut short (a full disk) is taken off again, while the journal ends with it, so that the
// journal never ends in part of a line that the next line would be glued to. The sync takes the
// lines before these with it.
std::expected<void, std::string> HostJournal::AppendLine(std::string_view lines, bool announces) {
  // The lines before these are on the disk first where they announced a copy not placed.
  if (const auto owed = files_.PayOwedJournalSync(); !owed) return std::unexpected(std::string(std::strerror(owed.error())));
  ssize_t written = -1;
  do {
    written = ::write(descriptor_, lines.data(), lines.size());
  } while (written < 0 && errno == EINTR);
  if (written < 0) return std::unexpected(std::string(std::strerror(errno)));
  if (static_cast<std::size_t>(written) != lines.size()) {
    struct stat status{};
    const off_t reached = ::lseek(descriptor_, 0, SEEK_CUR);
    if (reached >= written && ::fstat(descriptor_, &status) == 0 && status.st_size == reached) {
      (void)::ftruncate(descriptor_, reached - written);
    }
    return std::unexpected(std::string(std::strerror(ENOSPC)));
  }
  if (announces && durability_ == MoveDurability::Synced) {
    int synced = -1;
    do {
      synced = ::fdatasync(descriptor_);
    } while (synced < 0 && errno == EINTR);
    if (synced < 0) return std::unexpected(std::string(std::strerror(errno)));
  }
  return {};
}

std::expected<void, std::string> HostJournal::AppendLinesBeforeCopy(std::string_view lines) {
  if (durability_ != MoveDurability::Synced) return AppendLine(lines, true);
  if (auto appended = AppendLine(lines, false); !appended) return appended;
  // Their data go to the disk from now on, while the copy is made; its placement waits for them.
  (void)::sync_file_range(descriptor_, 0, 0, SYNC_FILE_RANGE_WRITE);
  files_.OweJournalSync(descriptor_);
  return {};
}

std::expected<std::string, std::string> HostJournal::ReadJournal() {
  std::string bytes;
  std::array<char, 65536> chunk{};
  for (off_t at = 0;;) {
    const ssize_t count = ::pread(descriptor_, chunk.data(), chunk.size(), at);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return std::unexpected(std::string(std::strerror(errno)));
    if (count == 0) return bytes;
    bytes.append(chunk.data(), static_cast<std::size_t>(count));
    at += count;
  }
}

DosResult<JournaledFile> HostJournal::DescribeFile(std::string_view path, bool withAttributes) {
  return files_.DescribeFile(path, withAttributes);
}

DosResult<JournaledFile> HostJournal::DescribeHeldSource(std::string_view path, const FileSnapshot& snapshot) {
  return files_.DescribeHeldSource(path, snapshot);
}

DosResult<std::uint64_t> HostJournal::OpenFileSize(FileHandle handle) { return files_.OpenFileSize(handle); }

DosResult<AppendPlace> HostJournal::LastAppend(FileHandle handle) { return files_.LastAppend(handle); }

std::expected<std::string, std::string> HostJournal::KeepFile(std::string_view path, std::string_view name) {
  const auto failed = [](int error) { return std::unexpected(std::string(std::strerror(error))); };
  const auto source = files_.HostPathOf(path);
  if (!source) return std::unexpected(std::string("the file cannot be found"));
  const std::string directory = path_ + ".kept";
  if (::mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) return failed(errno);
  const std::string kept = directory + "/" + std::string(name);
  (void)::unlink(kept.c_str());
  if (::link(source->c_str(), kept.c_str()) == 0) return kept;
  // Another file system, or one without links: a copy of its own, as the file is.
  if (auto copied = CopyToNewFile(SystemActions(), *source, kept); !copied) return std::unexpected(copied.error());
  struct stat status{};
  if (::lstat(source->c_str(), &status) == 0) {
    (void)::lchown(kept.c_str(), status.st_uid, status.st_gid);
    (void)::chmod(kept.c_str(), status.st_mode & 07777);
    const timespec times[2] = {status.st_atim, status.st_mtim};
    (void)::utimensat(AT_FDCWD, kept.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  SetUserAttributes(kept, UserAttributesOf(*source));
  return kept;
}

std::uint32_t HostJournal::ProcessId() { return static_cast<std::uint32_t>(::getpid()); }

bool HostJournal::RunIsUnderWay(std::uint32_t processId) { return RunIsMarkedUnderWay(descriptor_, processId); }

}  // namespace kovalix
