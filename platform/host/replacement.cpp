// The new file that takes the place of a file the program rewrites (the listing): written out of
// sight beside the file itself and put in its place whole.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/dos/dos_path.h"
#include "platform/host/access_acl.h"
#include "platform/host/attributes.h"
#include "platform/host/file_refusals.h"
#include "platform/host/files.h"
#include "platform/host/path_resolution.h"

namespace kovalix {

DosResult<FileHandle> HostFiles::CreateReplacement(std::string_view text) {
  auto path = ParseFilePath(index_, text);
  if (!path) return std::unexpected(path.error());
  auto entry = ResolvePath(index_, *path);
  if (!entry) return std::unexpected(entry.error());
  if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
  if (entry->name.empty()) return std::unexpected(DosError::AccessDenied);

  // The file itself, wherever links lead: it is replaced in its own directory, and a link that
  // leads to it goes on leading there.
  // Reached through the directory the run holds, which may have been renamed since.
  const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(entry->directory.Through(entry->name).c_str(), nullptr),
                                                             &std::free);
  if (resolved == nullptr) return std::unexpected(HostError(errno, HostCall::Create));
  const std::string file = resolved.get();
  struct stat target{};
  if (::stat(file.c_str(), &target) != 0) return std::unexpected(HostError(errno, HostCall::Create));
  if (auto refused = OpenRefusal(FactsOf(target), OpenAccess::Write); !refused) return std::unexpected(refused.error());
  const std::size_t separator = file.find_last_of('/');
  HostDirectory directory{separator == 0 ? "/" : file.substr(0, separator), {}};
  if (::stat(directory.path.c_str(), &directory.status) != 0) return std::unexpected(HostError(errno, HostCall::Create));
  RemoveLeftovers(directory);

  PendingCopy pending;
  pending.directoryPath = directory.path;
  pending.name = file.substr(separator + 1);
  pending.source = target;
  // The new listing is no wider than the old one: it takes its access ACL, or none.
  auto acl = ReadAccessAcl(file);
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
