#pragma once

#include "platform/dos_services.h"

namespace kovalix::testing {

// Services that hand every call of their group on to other services of it. A test derives from
// one and overrides only the calls it changes, as with a storage engine's environment wrapper.
// Each class is expanded from its group's one list of calls.
#define KOVALIX_FORWARD_CALL(Result, Name, Params, Args) \
  Result Name Params override { return target_.Name Args; }
#define KOVALIX_FORWARD_ACTION(Name, Params, Args) \
  void Name Params override { target_.Name Args; }
#define KOVALIX_FORWARDING_CLASS(Class, Interface, CALLS)                 \
  class Class : public Interface {                                        \
   public:                                                                \
    explicit Class(Interface& target) : target_(target) {}                \
    CALLS(KOVALIX_FORWARD_CALL, KOVALIX_FORWARD_ACTION)                   \
                                                                          \
   protected:                                                             \
    Interface& target_;                                                   \
  };

KOVALIX_FORWARDING_CLASS(ForwardingConsole, ConsoleServices, KOVALIX_CONSOLE_CALLS)
KOVALIX_FORWARDING_CLASS(ForwardingFiles, FileServices, KOVALIX_FILE_CALLS)
KOVALIX_FORWARDING_CLASS(ForwardingSearch, SearchServices, KOVALIX_SEARCH_CALLS)
KOVALIX_FORWARDING_CLASS(ForwardingMemory, MemoryServices, KOVALIX_MEMORY_CALLS)
KOVALIX_FORWARDING_CLASS(ForwardingExpandedMemory, ExpandedMemoryServices, KOVALIX_EXPANDED_MEMORY_CALLS)
KOVALIX_FORWARDING_CLASS(ForwardingClock, ClockServices, KOVALIX_CLOCK_CALLS)

#undef KOVALIX_FORWARDING_CLASS
#undef KOVALIX_FORWARD_ACTION
#undef KOVALIX_FORWARD_CALL

// The services with one group put in place of theirs.
[[nodiscard]] inline DosServices WithConsole(const DosServices& services, ConsoleServices& console) {
  return DosServices{console,        services.files,  services.search, services.memory, services.expandedMemory,
                     services.clock, services.deviceErrors};
}
[[nodiscard]] inline DosServices WithFiles(const DosServices& services, FileServices& files) {
  return DosServices{services.console, files,          services.search, services.memory, services.expandedMemory,
                     services.clock,   services.deviceErrors};
}
[[nodiscard]] inline DosServices WithMemory(const DosServices& services, MemoryServices& memory) {
  return DosServices{services.console, services.files, services.search, memory, services.expandedMemory,
                     services.clock,   services.deviceErrors};
}

}  // namespace kovalix::testing
