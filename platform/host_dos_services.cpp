#include "platform/host_dos_services.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <ctime>

#include "platform/conventional_memory.h"
#include "platform/expanded_memory_simulator.h"
#include "platform/host_file_system.h"

namespace kovalix {
namespace {

DosServices* servicesInForce = nullptr;

// Opens /dev/null on each of standard input, output and error that the program was started
// without, so that no file the program opens takes that number and receives the console's text.
void FillClosedStandardStreams() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number, which is this one, is given first.
    if (::open("/dev/null", O_RDWR) < 0) return;
  }
}

}  // namespace

HostDosServices::HostDosServices()
    : files_(std::make_unique<HostFileSystem>()), memory_(std::make_unique<ConventionalMemoryPool>()) {
  // The console reports no error, as on DOS: a standard output whose reader has gone must make
  // its writes fail, not end the program half-way through a run.
  std::signal(SIGPIPE, SIG_IGN);
  FillClosedStandardStreams();
}

HostDosServices::~HostDosServices() = default;

void HostDosServices::InstallExpandedMemoryManager(std::unique_ptr<ExpandedMemorySimulator> manager) {
  expanded_ = std::move(manager);
}

DosDate HostDosServices::GetSystemDate() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return DosDate{static_cast<std::uint16_t>(local.tm_year + 1900), static_cast<std::uint8_t>(local.tm_mon + 1),
                 static_cast<std::uint8_t>(local.tm_mday)};
}

DosServices& Dos() {
  if (servicesInForce == nullptr) {
    static HostDosServices host;
    return host;
  }
  return *servicesInForce;
}

void UseDosServices(DosServices* services) { servicesInForce = services; }

std::string BuildCommandTail(int argc, const char* const* argv) {
  std::string tail;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) tail += ' ';
    tail += argv[i];
  }
  return tail;
}

}  // namespace kovalix
