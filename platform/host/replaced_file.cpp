// The file a replacement takes the place of, found by realpath through the held directory: the
// file a link leads to, or the entry itself in the directory where it is now.
#include "platform/host/replaced_file.h"

#include <cerrno>
#include <cstdlib>
#include <memory>

#include "platform/host/errors.h"

namespace kovalix {

DosResult<ReplacedFile> FindReplacedFile(DeviceErrorNotification& deviceErrors, const HostEntry& entry) {
  const auto failed = [&] { return std::unexpected(ReportHostError(deviceErrors, errno, HostCall::Create)); };
  const std::unique_ptr<char, decltype(&std::free)> resolved(
      ::realpath(entry.directory.Through(entry.nameIsLink ? entry.name : "").c_str(), nullptr), &std::free);
  if (resolved == nullptr) return failed();
  ReplacedFile file;
  if (entry.nameIsLink) {
    file.path = resolved.get();
    if (::stat(file.path.c_str(), &file.status) != 0) return failed();
    const std::size_t separator = file.path.find_last_of('/');
    file.directory = HostDirectory{separator == 0 ? "/" : file.path.substr(0, separator), {}};
    file.name = file.path.substr(separator + 1);
  } else {
    // The lookup's status is the file's own.
    file.directory = HostDirectory{resolved.get(), {}};
    file.name = entry.name;
    file.path = JoinHostPath(file.directory.path, file.name);
    file.status = *entry.status;
  }
  if (::stat(file.directory.path.c_str(), &file.directory.status) != 0) return failed();
  return file;
}

}  // namespace kovalix
