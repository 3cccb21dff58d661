// The presence test: one find first under the device-error guard, into a search record that stays
// the transfer area afterwards.
#include "fileutil/file_presence.h"

#include "fileutil/device_error_guard.h"
#include "fileutil/path_argument.h"
#include "fileutil/search_record.h"

namespace kovalix {
namespace {

// Stays the current transfer area after the routine returns.
SearchRecord presenceRecord;

}  // namespace

void TestFilePresence(const DosServices& dos, const std::string& path, UtilityResult& result) {
  InstallDeviceErrorGuard(dos.deviceErrors);
  dos.search.SetTransferArea(presenceRecord.Area());
  const DosStatus search = dos.search.FindFirst(PathArgument(path), kEveryAttribute);
  result = CheckDeviceErrorGuard(search);
  RemoveDeviceErrorGuard(dos.deviceErrors);
}

}  // namespace kovalix
