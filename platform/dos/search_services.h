#pragma once

// The directory search the program takes from DOS: find first and find next over a transfer area,
// and a find first for a caller that wants its answer alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"

namespace kovalix {

// A regular file of a directory, by its host name, whatever that name is.
struct HostFileName {
  std::string name;
  HostFileIdentity identity;
};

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

  // The regular files of the directory that a DOS directory path names, by their host names in
  // byte order, however long or unlike a DOS name they are (which no wildcard finds), hidden and
  // system files among them; no link, directory or other kind. PathNotFound when the directory
  // is missing. Not DOS's: it shows the sysop what a listing does not name.
  [[nodiscard]] virtual DosResult<std::vector<HostFileName>> ListRegularFiles(std::string_view directory) = 0;
};

}  // namespace kovalix
