// The dry run's search: the host's while the plan has changed nothing, then the overlay's names and
// the planned files' attributes and stamps.
#include "platform/planning/search.h"

#include <algorithm>

#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/dos/search_match.h"

namespace kovalix {
namespace {

// The entry must exist: with no planned file, host is dereferenced unchecked, so FindFirst skips
// entries that do not exist before asking.
[[nodiscard]] std::uint8_t AttributesOf(PlanningOverlay& overlay, const PlannedEntry& entry) {
  if (entry.planned != nullptr) return entry.planned->attributes;
  return overlay.Index().AttributesOf(entry.host->directory, entry.host->name, *entry.host->status);
}

[[nodiscard]] DosFileStamp StampOf(const PlannedEntry& entry) {
  if (entry.planned != nullptr) return entry.planned->stamp;
  return DosStampFromHostTime(entry.host->status->st_mtim.tv_sec);
}

}  // namespace

void PlanningSearch::SetTransferArea(TransferArea area) {
  area_ = area;
  // The host's search gets the area too, since FindFirst chooses between the two searches anew at
  // each call.
  host_.SetTransferArea(area);
}

bool PlanningSearch::PutNextMatch() {
  while (!left_.empty()) {
    // A copy, as the erase below destroys the element. Matches the mask turns away are dropped as
    // well, so none is tested twice.
    const Match match = left_.front();
    left_.erase(left_.begin());
    if (!SearchMaskAdmits(mask_, match.attributes)) continue;
    PutSearchMatch(area_, match.name, match.attributes, match.stamp, match.size);
    return true;
  }
  return false;
}

DosStatus PlanningSearch::FindFirst(std::string_view pattern, std::uint8_t attributeMask) {
  // Kept for FindNext: a search begun on the host goes on there even if the plan makes its first
  // change in between.
  ownSearch_ = !overlay_.Unchanged();
  if (!ownSearch_) return host_.FindFirst(pattern, attributeMask);
  // A failed search leaves nothing for a find next.
  std::fill_n(area_.begin(), kTransferAreaStateSize, std::uint8_t{0});
  left_.clear();
  mask_ = attributeMask;
  auto path = ParseDosPath(pattern, overlay_.Index().Drives(), Wildcards::AllowedInName);
  if (!path) return std::unexpected(path.error());
  auto directory = ResolveDirectories(overlay_.Index(), *path);
  if (!directory) return std::unexpected(directory.error());
  if (path->Name().empty()) return std::unexpected(DosError::FileNotFound);
  std::vector<std::string> names;
  if (HasWildcards(path->Name())) {
    auto matching = overlay_.Matching(*directory, path->Name());
    if (!matching) return std::unexpected(matching.error());
    names = std::move(*matching);
  } else {
    names.emplace_back(path->Name());
  }
  for (const std::string& name : names) {
    // Names from Matching are already exact. A name as typed needs the lookup that ignores case,
    // so that readme.txt finds README.TXT.
    auto entry = HasWildcards(path->Name()) ? overlay_.Exact(*directory, name) : overlay_.LookUp(*directory, name);
    if (!entry) return std::unexpected(entry.error());
    if (!entry->Exists()) continue;
    // Attributes, stamp and size are copied now, so changes planned between two finds do not show
    // in the matches left.
    left_.push_back(Match{entry->name, AttributesOf(overlay_, *entry), StampOf(*entry), entry->Size()});
  }
  // The mask is applied only here: names that match but are all turned away give FileNotFound, as
  // no names do.
  if (!PutNextMatch()) return std::unexpected(DosError::FileNotFound);
  return {};
}

// The plan's own search puts the match too: nothing looks at the match of a name alone.
DosStatus PlanningSearch::MatchExists(std::string_view pattern, std::uint8_t attributeMask) {
  if (overlay_.Unchanged()) return host_.MatchExists(pattern, attributeMask);
  // Replaces left_ and mask_, so a later FindNext continues from this pattern.
  return FindFirst(pattern, attributeMask);
}

DosStatus PlanningSearch::FindNext() {
  if (!ownSearch_) return host_.FindNext();
  if (!PutNextMatch()) return std::unexpected(DosError::NoMoreFiles);
  return {};
}

}  // namespace kovalix
