// The presence test: one find first under the device-error guard, which tells only whether there is
// a match, since nothing of it is looked at; the test's search record stays the transfer area
// afterwards.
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
  const DosStatus search = dos.search.MatchExists(PathArgument(path), kEveryAttribute);
  result = CheckDeviceErrorGuard(search);
  RemoveDeviceErrorGuard(dos.deviceErrors);
}

}  // namespace kovalix
