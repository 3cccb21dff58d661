#pragma once

// The directory search the program takes from DOS: find first and find next over a transfer area,
// and a find first for a caller that wants its answer alone.

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_types.h"

namespace kovalix {

// Directory search. The area stays the current transfer area until another is set; a find next
// continues the search held in the current transfer area.
class SearchServices {
 public:
  virtual ~SearchServices() = default;

  // Makes area the current transfer area, where the searches put what they find.
  virtual void SetTransferArea(TransferArea area) = 0;

  // Finds the first entry that the pattern (a DOS path whose name may hold wildcards) matches and
  // the attribute mask admits, and puts it in the current transfer area; FileNotFound when there
  // is none, PathNotFound when the pattern's directory is missing.
  [[nodiscard]] virtual DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) = 0;

  // As FindFirst, for a caller that looks at nothing of the match: a name without wildcards, which
  // leaves no search for a find next, has its match left out of the transfer area, and those of
  // its attributes that the mask admits anyway may go unread. A pattern with wildcards leaves
  // its match and its search there as FindFirst does.
  [[nodiscard]] virtual DosStatus MatchExists(std::string_view pattern, std::uint8_t attributeMask) = 0;

  // Finds the next entry of the search held in the current transfer area and puts it there;
  // NoMoreFiles once the search has found them all, or when the area holds no search.
  [[nodiscard]] virtual DosStatus FindNext() = 0;
};

}  // namespace kovalix
