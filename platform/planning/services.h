#pragma once

// The services a dry run is handed: the run's own passes, over the host's files and search with
// the planning actions under them in place of the host's, a console that shows nothing, and the
// host's memory and clock. Nothing the run does with them changes the host.

#include <string_view>

#include "platform/dos/console_services.h"
#include "platform/dos/dos_services.h"
#include "platform/host/directory_index.h"
#include "platform/host/files.h"
#include "platform/host/search.h"
#include "platform/host/services.h"
#include "platform/planning/actions.h"

namespace kovalix {

// A console that shows nothing: the plan is made from what the run did, not
// from what it wrote.
class SilentConsole final : public ConsoleServices {
 public:
  void PrintString(std::string_view) override {}
  void WriteConsoleByte(std::uint8_t) override {}
  void ClearDisplay() override {}
  void PlaceDisplayCursor(int, int) override {}
  void WriteDisplayText(std::string_view) override {}
};

class PlanningDosServices {
 public:
  explicit PlanningDosServices(HostDosServices& host)
      : index(host.deviceErrors, DirectoryIndex::HostRealTime, actions),
        files(index, host.deviceErrors, host.clock),
        search(index),
        host_(host) {
    // The plan's run waits for what another program holds as long as the run would.
    files.SetWaitLimits(host.files.Limits());
  }
  PlanningDosServices(const PlanningDosServices&) = delete;
  PlanningDosServices& operator=(const PlanningDosServices&) = delete;

  // The bundle that the dry run's passes are handed.
  [[nodiscard]] DosServices Services() {
    return DosServices{console, files, search, host_.memory, host_.expandedMemory, host_.clock, host_.deviceErrors};
  }

  PlanningActions actions;
  DirectoryIndex index;
  SilentConsole console;
  HostFiles files;
  HostSearch search;

 private:
  HostDosServices& host_;
};

}  // namespace kovalix
