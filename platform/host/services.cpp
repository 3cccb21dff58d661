// The host's services wired together, and the command tail.
#include "platform/host/services.h"

namespace kovalix {

HostDosServices::HostDosServices(ClockServices* testClock)
    : clock(testClock != nullptr ? *testClock : hostClock),
      index(deviceErrors),
      files(index, deviceErrors, clock),
      search(index) {}

std::string BuildCommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace kovalix
