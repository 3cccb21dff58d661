// The least an import must do when it is to lose nothing, as a plain program of host calls: the
// second yardstick of the import benchmark, beside import_bare, doing the safe work the host notes
// ask of a run and of each move, and nothing of the DOS program's own (no case-blind lookup, no
// Ctrl-Z, no console). INDIR and OUTDIR are opened once, locked (flock, exclusive, in the order of
// their device and inode numbers; once when they are one directory), and every call works relative
// to them; the master file's directory is held too. For each line of the listing, in the run's
// order, the source is looked at without following a link, opened with O_NOFOLLOW, checked to be
// the file looked at and held under a read lease where the file system grants one (refused as held:
// another program writes it); it is copied into an unnamed file in OUTDIR by the kernel, and
// through 61,440-byte reads and writes for what is left (the read that meets the end), with its
// extended attributes of the user namespace but user.DOSATTRIB; the copy is given both times and
// its permissions, the lease is asked whether it still holds, and the copy is linked under its name
// and closed. Then the master directory line is appended in one write, at the true end (O_APPEND)
// under a lock on the whole file, once a look at the name of the master file shows it still names
// the file open (else that is opened again); and the source is deleted through the directory's
// handle once a look shows it is still the file that was copied, unchanged, and the lease still
// holds. Then it writes the listing of what is left (nothing), syncs and renames it into place.
//
// Usage: import_safe_bare INDIR OUTDIR MASTERFILE   (INDIR holds files.bbs, or FILES.BBS)
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "bench/bare_import.h"

namespace {

using bare_import::Fail;
using bare_import::WriteAll;

constexpr std::size_t kCallBytes = 61440;
constexpr int kDescriptionWidth = 46;

alignas(4096) char copyBuffer[kCallBytes];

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

// Both directories locked for the run, in one order, so that two runs cannot each hold one.
void LockDirectories(int in, int out) {
  struct stat inStatus{};
  struct stat outStatus{};
  if (::fstat(in, &inStatus) != 0 || ::fstat(out, &outStatus) != 0) Fail("cannot look at", "INDIR or OUTDIR");
  if (SameFile(inStatus, outStatus)) {
    if (::flock(in, LOCK_EX | LOCK_NB) != 0) Fail("held by another run:", "INDIR");
    return;
  }
  const bool inFirst = std::pair(inStatus.st_dev, inStatus.st_ino) < std::pair(outStatus.st_dev, outStatus.st_ino);
  if (::flock(inFirst ? in : out, LOCK_EX | LOCK_NB) != 0 || ::flock(inFirst ? out : in, LOCK_EX | LOCK_NB) != 0) {
    Fail("held by another run:", "INDIR or OUTDIR");
  }
}

// The source's attributes of the user namespace, but its DOS attributes, which a copy has not.
void CopyUserAttributes(int from, int to) {
  const ssize_t size = ::flistxattr(from, nullptr, 0);
  if (size <= 0) return;
  std::vector<char> names(static_cast<std::size_t>(size));
  const ssize_t listed = ::flistxattr(from, names.data(), names.size());
  std::vector<char> value;
  for (ssize_t at = 0; at < listed; at += static_cast<ssize_t>(std::strlen(&names[at])) + 1) {
    const char* name = &names[at];
    if (std::strncmp(name, "user.", 5) != 0 || std::strcmp(name, "user.DOSATTRIB") == 0) continue;
    const ssize_t length = ::fgetxattr(from, name, nullptr, 0);
    if (length < 0) continue;
    value.resize(static_cast<std::size_t>(length));
    const ssize_t got = ::fgetxattr(from, name, value.data(), value.size());
    if (got >= 0) (void)::fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0);
  }
}

bool LeaseHolds(int fd) { return ::fcntl(fd, F_GETLEASE) == F_RDLCK; }

struct Master {
  int directory;
  std::string name;
  int fd = -1;
  struct stat status{};

  void Open() {
    if (fd >= 0) ::close(fd);
    fd = ::openat(directory, name.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0 || ::fstat(fd, &status) != 0) Fail("cannot open", name);
  }

  // One record, whole, at the true end of the file the name now gives, under the file's lock.
  void Append(const char* text, std::size_t size) {
    struct stat named{};
    if (::fstatat(directory, name.c_str(), &named, 0) != 0 || !SameFile(named, status)) Open();
    struct flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_OFD_SETLKW, &lock) != 0) Fail("cannot lock", name);
    WriteAll(fd, text, size);
    lock.l_type = F_UNLCK;
    (void)::fcntl(fd, F_OFD_SETLK, &lock);
  }
};

void MoveOne(const std::string& name, const std::string& description, int in, int out, Master& master,
             const char* today) {
  struct stat looked{};
  if (::fstatat(in, name.c_str(), &looked, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(looked.st_mode)) Fail("cannot find", name);
  const int from = ::openat(in, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  struct stat source{};
  if (from < 0 || ::fstat(from, &source) != 0 || !SameFile(source, looked)) Fail("cannot open", name);
  // Refused as held for writing: an upload still arriving. A file system without leases (or a
  // source of another user's) leaves the copy to the other checks.
  const bool leased = ::fcntl(from, F_SETLEASE, F_RDLCK) == 0;
  if (!leased && errno == EAGAIN) Fail("busy:", name);
  const int to = ::openat(out, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (to < 0) Fail("cannot create in", "OUTDIR");
  CopyUserAttributes(from, to);
  // The kernel copies what it can; the buffer goes on from there and meets the end.
  (void)::copy_file_range(from, nullptr, to, nullptr, static_cast<std::size_t>(source.st_size), 0);
  for (ssize_t count; (count = ::read(from, copyBuffer, sizeof copyBuffer)) != 0;) {
    if (count < 0) Fail("cannot read", name);
    WriteAll(to, copyBuffer, static_cast<std::size_t>(count));
  }
  const timespec times[2] = {source.st_atim, source.st_mtim};
  if (::futimens(to, times) != 0 || ::fchmod(to, (source.st_mode & 0777) | S_IWUSR) != 0) Fail("cannot stamp", name);
  if (leased && !LeaseHolds(from)) Fail("written meanwhile:", name);
  char procPath[40];
  std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", to);
  if (::linkat(AT_FDCWD, procPath, out, name.c_str(), AT_SYMLINK_FOLLOW) != 0) Fail("cannot link", name);
  ::close(to);

  char record[160];
  const int length = std::snprintf(record, sizeof record, "%-12s  %7lld  %s  %-44.*s%s\r\n", name.c_str(),
                                    static_cast<long long>(source.st_size), today, kDescriptionWidth,
                                    description.c_str(), "004");
  master.Append(record, static_cast<std::size_t>(length));
  // Only the file that was copied, unchanged, is deleted.
  struct stat now{};
  if (::fstatat(in, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0 || !SameFile(now, source) ||
      now.st_size != source.st_size || now.st_ctim.tv_sec != source.st_ctim.tv_sec ||
      now.st_ctim.tv_nsec != source.st_ctim.tv_nsec || (leased && !LeaseHolds(from))) {
    Fail("changed:", name);
  }
  if (::unlinkat(in, name.c_str(), 0) != 0) Fail("cannot unlink", name);
  ::close(from);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: import_safe_bare INDIR OUTDIR MASTERFILE\n");
    return 2;
  }
  // A lease broken by a writer is seen by asking it, not by its signal.
  (void)::signal(SIGIO, SIG_IGN);
  const int in = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  const int out = ::open(argv[2], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (in < 0 || out < 0) Fail("cannot open", "INDIR or OUTDIR");
  std::string listingName = "files.bbs";
  if (::faccessat(in, listingName.c_str(), F_OK, 0) != 0) listingName = "FILES.BBS";
  const std::string listing = ReadWhole(in, listingName);
  LockDirectories(in, out);

  const std::string masterPath = argv[3];
  const std::size_t slash = masterPath.rfind('/');
  const std::string masterDirectory = slash == std::string::npos ? "." : slash == 0 ? "/" : masterPath.substr(0, slash);
  Master master{::open(masterDirectory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC),
                slash == std::string::npos ? masterPath : masterPath.substr(slash + 1)};
  if (master.directory < 0) Fail("cannot open", masterDirectory);
  master.Open();

  const std::string today = bare_import::TodayText();
  bare_import::ForEachListedLine(listing, [&](const std::string& name, const std::string& description) {
    MoveOne(name, description, in, out, master, today.c_str());
  });
  ::close(master.fd);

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
