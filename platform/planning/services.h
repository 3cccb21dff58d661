#pragma once

// The services a dry run is handed: the run's own passes, over files and a search that plan
// instead of act, a console that shows nothing, and the host's memory and clock. Nothing the
// run does with them changes the host.

#include <string>
#include <string_view>

#include "platform/dos/console_services.h"
#include "platform/dos/dos_services.h"
#include "platform/host/services.h"
#include "platform/planning/files.h"
#include "platform/planning/overlay.h"
#include "platform/planning/search.h"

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
      : overlay(host.index),
        files(overlay, host.deviceErrors),
        search(overlay, host.search),
        host_(host) {}
  PlanningDosServices(const PlanningDosServices&) = delete;
  PlanningDosServices& operator=(const PlanningDosServices&) = delete;

  // The bundle that the dry run's passes are handed.
  [[nodiscard]] DosServices Services() {
    return DosServices{console, files, search, host_.memory, host_.expandedMemory, host_.clock, host_.deviceErrors};
  }

  PlanningOverlay overlay;
  SilentConsole console;
  PlanningFiles files;
  PlanningSearch search;

 private:
  HostDosServices& host_;
};

}  // namespace kovalix
