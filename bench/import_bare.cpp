// The least an import must do, as a plain program of host calls: the yardstick the import
// benchmark sets beside kovalix. It takes host paths spelled as the host spells them, so it
// resolves no name, and for each line of the listing, in the run's order: stat, open the source,
// create the destination, copy through 61,440-byte reads and writes, set the destination's
// modification time, close both, append the master directory line through a 512-byte buffer and
// unlink the source; then it writes the listing of what is left (nothing), syncs and renames it
// into place.
//
// Usage: import_bare INDIR OUTDIR MASTERFILE   (INDIR holds files.bbs, or FILES.BBS)
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "bench/bare_import.h"

namespace {

using bare_import::Fail;
using bare_import::WriteAll;

constexpr std::size_t kCallBytes = 61440;
constexpr std::size_t kRecordBuffer = 512;
constexpr int kDescriptionWidth = 46;

alignas(4096) char copyBuffer[kCallBytes];
char recordBuffer[kRecordBuffer];
std::size_t recordBuffered = 0;

void AppendRecord(int master, const char* text, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    recordBuffer[recordBuffered++] = text[i];
    if (recordBuffered == kRecordBuffer) {
      WriteAll(master, recordBuffer, recordBuffered);
      recordBuffered = 0;
    }
  }
}

std::string ReadWhole(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail("cannot open", path);
  std::string bytes;
  char block[65536];
  for (ssize_t count; (count = ::read(fd, block, sizeof block)) > 0;) bytes.append(block, static_cast<std::size_t>(count));
  ::close(fd);
  return bytes;
}

void MoveOne(const std::string& name, const std::string& description, const std::string& in, const std::string& out,
             int master, const char* today) {
  const std::string source = in + '/' + name;
  const std::string destination = out + '/' + name;
  struct stat status{};
  if (::stat(source.c_str(), &status) != 0) Fail("cannot find", source);
  const int from = ::open(source.c_str(), O_RDONLY);
  if (from < 0) Fail("cannot open", source);
  const int to = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (to < 0) Fail("cannot create", destination);
  for (ssize_t count; (count = ::read(from, copyBuffer, sizeof copyBuffer)) != 0;) {
    if (count < 0) Fail("cannot read", source);
    WriteAll(to, copyBuffer, static_cast<std::size_t>(count));
  }
  const timespec times[2] = {{0, UTIME_OMIT}, status.st_mtim};
  ::futimens(to, times);
  ::close(from);
  ::close(to);

  char record[160];
  const int length = std::snprintf(record, sizeof record, "%-12s  %7lld  %s  %-44.*s%s\r\n", name.c_str(),
                                    static_cast<long long>(status.st_size), today, kDescriptionWidth,
                                    description.c_str(), "004");
  AppendRecord(master, record, static_cast<std::size_t>(length));
  if (::unlink(source.c_str()) != 0) Fail("cannot unlink", source);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: import_bare INDIR OUTDIR MASTERFILE\n");
    return 2;
  }
  const std::string in = argv[1];
  const std::string out = argv[2];
  std::string listingPath = in + "/files.bbs";
  if (::access(listingPath.c_str(), F_OK) != 0) listingPath = in + "/FILES.BBS";

  const int master = ::open(argv[3], O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (master < 0) Fail("cannot open", argv[3]);
  const std::string listing = ReadWhole(listingPath);

  const std::string today = bare_import::TodayText();
  bare_import::ForEachListedLine(listing, [&](const std::string& name, const std::string& description) {
    MoveOne(name, description, in, out, master, today.c_str());
  });
  WriteAll(master, recordBuffer, recordBuffered);
  ::close(master);

  // Every entry was moved: the new listing is empty.
  const std::string replacement = in + "/listing.new";
  const int fd = ::open(replacement.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
  if (fd < 0 || ::fsync(fd) != 0) Fail("cannot write", replacement);
  ::close(fd);
  if (::rename(replacement.c_str(), listingPath.c_str()) != 0) Fail("cannot rename", replacement);
  return 0;
}
