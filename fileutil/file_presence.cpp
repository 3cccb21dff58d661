#include "fileutil/file_presence.h"

#include "fileutil/device_error_guard.h"
#include "fileutil/path_argument.h"
#include "fileutil/search_record.h"

namespace kovalix {
namespace {

// Every kind of entry counts: read-only, hidden, system, volume label, directory, archive.
constexpr std::uint8_t kEveryAttribute = 63;

// Stays the current transfer area after the routine returns.
SearchRecord presenceRecord;

}  // namespace

void TestFilePresence(const std::string& path, UtilityResult& result) {
  InstallDeviceErrorGuard();
  Dos().SetTransferArea(presenceRecord.Area());
  const DosStatus search = Dos().FindFirst(PathArgument(path), kEveryAttribute);
  result = CheckDeviceErrorGuard(search);
  RemoveDeviceErrorGuard();
}

}  // namespace kovalix
