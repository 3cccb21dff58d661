// The least an import must do when it is to lose nothing, as a plain program of host calls: the
// second yardstick of the import benchmark, beside import_bare. It does the safe work the host
// notes ask of a move: INDIR and OUTDIR are opened once and every call works relative to them;
// for each line of the listing, in the run's order, the source is looked at without following a
// link, opened with O_NOFOLLOW and checked to be the file looked at, copied through 61,440-byte
// reads and writes into an unnamed file in OUTDIR, given both times and its permissions, linked
// under its name, closed, its master directory line appended through a 512-byte buffer, and the
// source deleted through the directory's handle once a look shows it is still the file that was
// copied, unchanged. Then it writes the listing of what is left (nothing), syncs and renames it
// into place.
//
// Usage: import_safe_bare INDIR OUTDIR MASTERFILE   (INDIR holds files.bbs, or FILES.BBS)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace {

constexpr std::size_t kCallBytes = 61440;
constexpr std::size_t kRecordBuffer = 512;
constexpr int kDescriptionWidth = 46;

alignas(4096) char copyBuffer[kCallBytes];
char recordBuffer[kRecordBuffer];
std::size_t recordBuffered = 0;

[[noreturn]] void Fail(const char* what, const std::string& name) {
  std::fprintf(stderr, "import_safe_bare: %s %s\n", what, name.c_str());
  std::exit(1);
}

void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t count = ::write(fd, data, size);
    if (count <= 0) Fail("cannot write", "");
    data += count;
    size -= static_cast<std::size_t>(count);
  }
}

void AppendRecord(int master, const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    recordBuffer[recordBuffered++] = text[i];
    if (recordBuffered == kRecordBuffer) {
      WriteAll(master, recordBuffer, recordBuffered);
      recordBuffered = 0;
    }
  }
}

std::string ReadWhole(int directory, const std::string& name) {
  const int fd = ::openat(directory, name.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) Fail("cannot open", name);
  std::string bytes;
  char block[65536];
  for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(count));
  ::close(fd);
  return bytes;
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

void MoveOne(const std::string& name, const std::string& description, int in, int out, int master, const char* today) {
  struct stat looked{};
  if (::fstatat(in, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(looked.st_mode)) Fail("cannot find", name);
  const int from = ::openat(in, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat source{};
  if (from < 0 || ::fstat(from, &source) != 0 || !SameFile(source, looked)) Fail("cannot open", name);
  const int to = ::openat(out, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (to < 0) Fail("cannot create in", "OUTDIR");
  for (ssize_t count; (count = ::read(from, copyBuffer, sizeof copyBuffer)) != 0;) {
    if (count < 0) Fail("cannot read", name);
    WriteAll(to, copyBuffer, static_cast<std::size_t>(count));
  }
  const timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(to, times) != 0 || ::fchmod(to, (source.st_mode & 0777) | S_IWUSR) != 0) Fail("cannot stamp", name);
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", to);
  if (::linkat(AT_FDCWD, procPath, out, name.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("cannot link", name);
  ::close(from);
  ::close(to);

  char record[160];
  const int length = std::snprintf(record, sizeof record, "%-12s  %7lld  %s  %-44.*s%s\r\n", name.c_str(),
                                    static_cast<long long>(source.st_size), today, kDescriptionWidth,
                                    description.c_str(), "004");
  AppendRecord(master, record, static_cast<std::size_t>(length));
  // Only the file that was copied, unchanged, is deleted.
  struct stat now{};
  if (::fstatat(in, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, source) ||
      now.st_size != source.st_size || now.st_ctim.tv_sec != source.st_ctim.tv_sec ||
      now.st_ctim.tv_nsec != source.st_ctim.tv_nsec) {
    Fail("changed:", name);
  }
  if (::unlinkat(in, name.c_str(), 0) != 0) Fail("cannot unlink", name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: import_safe_bare INDIR OUTDIR MASTERFILE\n");
    return 2;
  }
  const int in = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (in < 0 || out < 0) Fail("cannot open", "INDIR or OUTDIR");
  std::string listingName = "files.bbs";
  if (::faccessat(in, listingName.c_str(), F_OK, 0) != 0) listingName = "FILES.BBS";

  const int master = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (master < 0) Fail("cannot open", argv[3]);
  const std::string listing = ReadWhole(in, listingName);

  char today[9];
  const std::time_t clock = std::time(nullptr);
  std::tm local{};
  localtime_r(&clock, &local);
  std::strftime(today, sizeof today, "%m-%d-%y", &local);

  for (std::size_t start = 0; start < listing.size();) {
    std::size_t end = listing.find("\r\n", start);
    if (end == std::string::npos) end = listing.size();
    const std::string line = listing.substr(start, end - start);
    start = end + 2;
    if (line.empty()) continue;
    std::string name = line.substr(0, 12);
    name.erase(name.find_last_not_of(' ') + 1);
    MoveOne(name, line.size() > 13 ? line.substr(13) : "", in, out, master, today);
  }
  WriteAll(master, recordBuffer, recordBuffered);
  ::close(master);

  // Every entry was moved: the new listing is empty, made unnamed and linked in, then renamed over.
  const int fd = ::openat(in, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
  if (fd < 0 || ::fsync(fd) != 0) Fail("cannot write", "the listing");
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
  if (::linkat(AT_FDCWD, procPath, in, "listing.new", AT_SYMLINK_FOLLOW) != 0) Fail("cannot link", "the listing");
  ::close(fd);
  if (::renameat(in, "listing.new", in, listingName.c_str()) != 0 || ::fsync(in) != 0) Fail("cannot rename", "the listing");
  return 0;
}
