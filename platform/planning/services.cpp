// The dry run's services: where a DOS path of the command line leads on the host, as the plan shows
// it.
#include "platform/planning/services.h"

#include <unistd.h>

#include <memory>

#include "platform/dos/dos_path.h"

namespace kovalix {

DosResult<std::string> PlanningDosServices::HostPathOf(std::string_view text) {
  auto path = overlay.Index().Parse(text);
  if (!path) return std::unexpected(path.error());
  auto entry = overlay.Look(*path);
  if (!entry) return std::unexpected(entry.error());
  std::string hostPath = entry->host ? entry->host->Path() : JoinHostPath(entry->directory.path, entry->name);
  if (hostPath.starts_with('/')) return hostPath;
  // A path relative to the working directory is shown whole.
  const std::unique_ptr<char, decltype(&std::free)> working(::getcwd(nullptr, 0), &std::free);
  if (working == nullptr) return hostPath;
  if (hostPath == ".") return std::string(working.get());
  return JoinHostPath(working.get(), hostPath.starts_with("./") ? hostPath.substr(2) : hostPath);
}

}  // namespace kovalix
