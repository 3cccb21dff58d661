#pragma once

// The directory search of a dry run: the host's search while the plan has changed nothing, and
// afterwards a search of the names and files the plan has left, so that a search meets what the
// run's earlier calls would have done.

#include <vector>

#include "platform/planning/overlay.h"
#include "platform/dos/search_services.h"

namespace kovalix {

class PlanningSearch final : public SearchServices {
 public:
  PlanningSearch(PlanningOverlay& overlay, SearchServices& host) : overlay_(overlay), host_(host) {}
  PlanningSearch(const PlanningSearch&) = delete;
  PlanningSearch& operator=(const PlanningSearch&) = delete;

  void SetTransferArea(TransferArea area) override;
  [[nodiscard]] DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override;
  [[nodiscard]] DosStatus MatchExists(std::string_view pattern, std::uint8_t attributeMask) override;
  [[nodiscard]] DosStatus FindNext() override;
  // The host's: a run asks it before it changes anything in the directory.
  [[nodiscard]] DosResult<std::vector<HostFileName>> ListRegularFiles(std::string_view directory) override {
    return host_.ListRegularFiles(directory);
  }

 private:
  struct Match {
    std::string name;
    std::uint8_t attributes = 0;
    DosFileStamp stamp;
    std::uint64_t size = 0;
  };
  // Puts the first of the matches left that the mask admits in the area.
  [[nodiscard]] bool PutNextMatch();

  PlanningOverlay& overlay_;
  SearchServices& host_;
  TransferArea area_ = TransferArea(defaultArea_);
  std::array<std::uint8_t, kTransferAreaSize> defaultArea_{};
  // The search under way, when the plan's own: its matches not yet shown.
  bool ownSearch_ = false;
  std::vector<Match> left_;
  std::uint8_t mask_ = 0;
};

}  // namespace kovalix
