// The new file that takes the place of a file the program rewrites (the listing): written out of
// sight beside the file itself and put in its place whole.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/dos/dos_path.h"
#include "platform/host/access_acl.h"
#include "platform/host/attributes.h"
#include "platform/host/file_refusals.h"
#include "platform/host/files.h"
#include "platform/host/path_resolution.h"
#include "platform/host/replaced_file.h"

namespace kovalix {

DosResult<FileHandle> HostFiles::CreateReplacement(std::string_view text) {
  auto path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);

  auto replaced = FindReplacedFile(deviceErrors_, *entry);
  if (!replaced) return std::unexpected(replaced.error());
  if (auto refused = OpenRefusal(replaced->status, OpenAccess::Write); !refused) {
    return std::unexpected(refused.error());
  }
  if (auto refused = ReplacementRefusal(*replaced); !refused) return std::unexpected(refused.error());
  RemoveLeftovers(replaced->directory);

  PendingCopy pending;
  pending.actions = &index_.Actions();
  pending.directoryPath = replaced->directory.path;
  pending.name = replaced->name;
  pending.source = replaced->status;
  // The new listing is no wider than the old one: it takes its access ACL, or none, read through
  // a descriptor, as a dry run's listing has no host path.
  const int old =
      index_.Actions().Open(AT_FDCWD, replaced->path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0);
  if (old < 0) return std::unexpected(HostError(errno, HostCall::Create));
  auto acl = ReadAccessAcl(old);
  ::close(old);
  if (!acl) return std::unexpected(HostError(acl.error(), HostCall::Create));
  pending.sourceAcl = std::move(*acl);
  pending.alwaysDurable = true;
  HostDirectory before{pending.directoryPath, {}};
  (void)index_.Held().LookAgain(before);
  auto fd = CreatePendingCopy(deviceErrors_, pending, [this] { return NextUniqueName(); });
  if (!fd) {
    DiscardPendingCopy(pending);
    return std::unexpected(fd.error());
  }
  if (!pending.temporaryName.empty()) NoteCopyChange(before, pending.temporaryName, {});
  OpenedFile created{*fd, OpenAccess::ReadWrite, std::nullopt};
  created.pendingCopy = std::move(pending);
  return files_.Add(std::move(created));
}

}  // namespace kovalix
