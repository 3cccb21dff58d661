// What a lookup of a DOS path found on the host: the directory that holds the entry, reached
// through the descriptor the run holds for it, and the entry itself.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/dos/dos_types.h"

namespace kovalix {

// Which host file a status is of.
[[nodiscard]] inline HostFileIdentity IdentityOf(const struct stat& status) { return {status.st_dev, status.st_ino}; }

// A host path that every copy of what names it shares: a lookup hands its directory on from call
// to call, and a copy costs no allocation. It reads as the text of the path.
class HostPath {
 public:
  HostPath() = default;
  HostPath(std::string path) : path_(std::make_shared<const std::string>(std::move(path))) {}
  HostPath(const char* path) : HostPath(std::string(path)) {}

  [[nodiscard]] const std::string& Text() const { return path_ ? *path_ : Empty(); }
  operator const std::string&() const { return Text(); }
  operator std::string_view() const { return Text(); }
  [[nodiscard]] const char* c_str() const { return Text().c_str(); }

 private:
  [[nodiscard]] static const std::string& Empty() {
    static const std::string empty;
    return empty;
  }

  std::shared_ptr<const std::string> path_;
};

// A host directory and its status as it was looked up. fd is the descriptor that the directory
// index holds for it for the whole run, or AT_FDCWD when it holds none: calls then name the
// directory's entries by their whole host path. The index owns the descriptor; it stays open
// as long as the index.
struct HostDirectory {
  HostPath path;
  struct stat status{};
  int fd = AT_FDCWD;
  // For a held directory, a moment just before its status was taken (zero when not known): a
  // change that the status does not show came after it.
  timespec lookedAt{};
  // Whether its file system finds an entry under any spelling of its name and makes each spelling
  // an entry of its own (a FUSE file system, as FAT's: another inode number, and a mount on the
  // listed spelling not crossed): a name is then the name itself only when the directory lists
  // it so.
  bool foldsCase = false;

  // What a call relative to fd names the entry name by: the name itself, or its whole path when
  // no descriptor is held. The entry's directory itself is ".".
  [[nodiscard]] std::string Reach(std::string_view name) const;
  // A path that reaches the entry name through the held descriptor from anywhere, for the calls
  // that take no descriptor (getxattr, realpath): its whole path when no descriptor is held or the
  // host has no /proc.
  [[nodiscard]] std::string Through(std::string_view name) const;
};

// What a DOS path names on the host: an existing entry, or the name a new one would get.
struct HostEntry {
  HostDirectory directory;  // the directory that holds it
  std::string name;         // its host name; empty when the path names the directory itself
  std::optional<struct stat> status;  // empty when no entry of that name exists
  bool nameIsLink = false;            // the status, if any, is of what a link under the name leads to

  [[nodiscard]] bool Exists() const { return status.has_value(); }
  [[nodiscard]] bool IsDirectory() const { return status && S_ISDIR(status->st_mode); }
  // The entry as a call relative to directory.fd names it.
  [[nodiscard]] std::string Reach() const { return directory.Reach(name); }
  // The host path of the entry.
  [[nodiscard]] std::string Path() const;
};

[[nodiscard]] std::string JoinHostPath(std::string_view directory, std::string_view name);

}  // namespace kovalix
