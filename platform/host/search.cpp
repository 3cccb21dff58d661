// The directory search on the host: a name without wildcards looked up alone, a pattern matched
// against the directory's names once and walked from the position the search record holds. A name
// whose match is not wanted costs no attribute read that the mask admits anyway, and no stat when
// the directory's current names know it a regular file.
#include "platform/host/search.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos/dos_name_match.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_time.h"
#include "platform/host/attributes.h"
#include "platform/host/errors.h"
#include "platform/host/file_refusals.h"
#include "platform/host/file_snapshot.h"
#include "platform/host/path_resolution.h"
#include "platform/dos/search_match.h"

namespace kovalix {
namespace {

// The platform's part of the search record: a marker, the number of the search in
// DirectorySearches and the position of the next name to try, little-endian. All zero: no
// search to continue.
constexpr std::size_t kStateMarker = 0;
constexpr std::size_t kStateSearch = 1;
constexpr std::size_t kStatePosition = 5;
constexpr std::uint8_t kSearchUnderWay = 0x4B;

struct SearchState {
  std::uint32_t search = 0;
  std::uint32_t position = 0;
};

void PutWord(TransferArea area, std::size_t offset, std::uint16_t value) {
  area[offset] = static_cast<std::uint8_t>(value);
  area[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutDoubleWord(TransferArea area, std::size_t offset, std::uint32_t value) {
  PutWord(area, offset, static_cast<std::uint16_t>(value));
  PutWord(area, offset + 2, static_cast<std::uint16_t>(value >> 16));
}

[[nodiscard]] std::uint32_t DoubleWordAt(TransferArea area, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value |= static_cast<std::uint32_t>(area[offset + i]) << (8 * i);
  return value;
}

void PutState(TransferArea area, std::optional<SearchState> state) {
  std::fill_n(area.begin(), kTransferAreaStateSize, std::uint8_t{0});
  if (!state) return;
  area[kStateMarker] = kSearchUnderWay;
  PutDoubleWord(area, kStateSearch, state->search);
  PutDoubleWord(area, kStatePosition, state->position);
}

[[nodiscard]] std::optional<SearchState> StateIn(TransferArea area) {
  if (area[kStateMarker] != kSearchUnderWay) return std::nullopt;
  return SearchState{DoubleWordAt(area, kStateSearch), DoubleWordAt(area, kStatePosition)};
}

void PutMatch(TransferArea area, std::string_view name, std::uint8_t attributes, const struct stat& status) {
  const auto size = static_cast<std::uint64_t>(S_ISREG(status.st_mode) ? status.st_size : 0);
  PutSearchMatch(area, name, attributes, DosStampFromHostTime(status.st_mtim.tv_sec), size);
}

// The first of the search's names from position on that still exists and that the mask admits;
// its position, or empty when none is left.
[[nodiscard]] DosResult<std::optional<std::uint32_t>> NextMatch(DirectoryIndex& index, const DirectorySearch& search,
                                                                std::uint32_t position, TransferArea area) {
  for (; position < search.names.size(); ++position) {
    const std::string& name = search.names[position];
    struct stat status{};
    if (index.Actions().Status(search.directory.fd, search.directory.Reach(name).c_str(), status, 0) != 0) {
      if (errno == ENOENT) continue;  // gone since the search began
      return std::unexpected(ReportHostError(index.DeviceErrors(), errno, HostCall::Other));
    }
    const std::uint8_t attributes = index.AttributesOf(search.directory, name, status);
    if (!SearchMaskAdmits(search.attributeMask, attributes)) continue;
    PutMatch(area, name, attributes, status);
    return position;
  }
  return std::nullopt;
}

}  // namespace

void HostSearch::SetTransferArea(TransferArea area) { transferArea_ = area; }

DosStatus HostSearch::FindFirst(std::string_view pattern, std::uint8_t attributeMask) {
  return Find(pattern, attributeMask, NameMatch::Put);
}

DosStatus HostSearch::MatchExists(std::string_view pattern, std::uint8_t attributeMask) {
  return Find(pattern, attributeMask, NameMatch::Left);
}

FoundFile HostSearch::FindFile(std::string_view path, std::uint8_t attributeMask) {
  std::optional<HostEntry> entry;
  const DosStatus found = Find(path, attributeMask, NameMatch::Put, &entry);
  if (!found) return {found, std::unexpected(found.error())};
  // A pattern's match is no one file, nor is what a file call refuses to name.
  if (!entry) return {found, std::unexpected(DosError::FileNotFound)};
  if (const auto named = ParseFilePath(index_, path); !named) return {found, std::unexpected(named.error())};
  return {found, SnapshotOfEntry(index_, *entry)};
}

DosStatus HostSearch::Find(std::string_view pattern, std::uint8_t attributeMask, NameMatch nameMatch,
                           std::optional<HostEntry>* matched) {
  const TransferArea area = transferArea_;
  PutState(area, std::nullopt);  // a failed search leaves nothing for a find next
  // A pattern is taken apart afresh: a run searches for each once, and a file's path is not a pattern.
  const auto path = ParseDosPath(pattern, index_.Drives(), Wildcards::AllowedInName);
  if (!path) return std::unexpected(path.error());
  auto directory = ResolveDirectories(index_, *path);
  if (!directory) return std::unexpected(directory.error());
  if (path->Name().empty()) return std::unexpected(DosError::FileNotFound);

  if (!HasWildcards(path->Name())) {
    // The hidden and system bits cost a read of user.DOSATTRIB: a match left out needs them only
    // when the mask does not admit both. It then needs no stat either when the directory's
    // current names tell the name a regular file, which has no other bit the mask could refuse.
    constexpr std::uint8_t kHiddenAndSystem = kAttributeHidden | kAttributeSystem;
    const bool put = nameMatch == NameMatch::Put;
    if (!put && (attributeMask & kHiddenAndSystem) == kHiddenAndSystem) {
      if (const DirectoryNames* current = index_.CurrentNamesOf(directory->status)) {
        const DirectoryNames::Found found = current->KindPreferringExact(path->Name());
        if (found == DirectoryNames::Found::Nothing) return std::unexpected(DosError::FileNotFound);
        if (found == DirectoryNames::Found::RegularFile) return {};
      }
    }
    auto entry = LookUpName(index_, *directory, path->Name());
    if (!entry) return std::unexpected(entry.error());
    if (!entry->Exists()) return std::unexpected(DosError::FileNotFound);
    const std::uint8_t attributes = put || (attributeMask & kHiddenAndSystem) != kHiddenAndSystem
                                        ? index_.AttributesOf(entry->directory, entry->name, *entry->status)
                                        : StatusAttributes(*entry->status);
    if (!SearchMaskAdmits(attributeMask, attributes)) return std::unexpected(DosError::FileNotFound);
    if (put) PutMatch(area, entry->name, attributes, *entry->status);
    index_.NoteLookup(path->Key(), *entry);
    if (matched != nullptr) *matched = std::move(*entry);
    return {};
  }

  auto names = index_.NamesOf(*directory);
  if (names && (*names)->MayMissChanges()) names = index_.Reread(*directory);
  if (!names) return std::unexpected(names.error());
  DirectorySearch search{*directory, (*names)->Matching(path->Name()), attributeMask};
  auto found = NextMatch(index_, search, 0, area);
  if (!found) return std::unexpected(found.error());
  if (!*found) return std::unexpected(DosError::FileNotFound);
  const std::uint32_t next = **found + 1;
  if (next < search.names.size()) PutState(area, SearchState{searches_.Begin(std::move(search)), next});
  return {};
}

DosStatus HostSearch::FindNext() {
  const TransferArea area = transferArea_;
  const std::optional<SearchState> state = StateIn(area);
  const DirectorySearch* search = state ? searches_.Find(state->search) : nullptr;
  if (search == nullptr) return std::unexpected(DosError::NoMoreFiles);
  auto found = NextMatch(index_, *search, state->position, area);
  if (!found) return std::unexpected(found.error());
  if (!*found || **found + 1 >= search->names.size()) {
    searches_.End(state->search);
    PutState(area, std::nullopt);
    if (!*found) return std::unexpected(DosError::NoMoreFiles);
    return {};
  }
  PutState(area, SearchState{state->search, **found + 1});
  return {};
}

}  // namespace kovalix
