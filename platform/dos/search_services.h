#pragma once

// The directory search the program takes from DOS: find first and find next over a transfer area,
// and a find first for a caller that wants its answer alone.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/dos/dos_types.h"

namespace kovalix {

// What a find first of a path that names one file found: the find first's own outcome, and the
// snapshot of the file it matched (see FileServices::TakeFileSnapshot), which the calls that act on
// that file take instead of looking it up again.
struct FoundFile {
  DosStatus found;
  // The error the find first gave where it failed; FileNotFound where what it matched is no one
  // file that a file call can name (a pattern's first match, or a name no file call opens).
  DosResult<FileSnapshot> snapshot;
};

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

  // As FindFirst, and hands back as well the snapshot of the file it found, taken as the find
  // first found it: what the calls that act on that one file (HoldSource, OpenCopySource,
  // DeleteUnchangedFile) take, so that nothing of the lookup is kept for them in between.
  [[nodiscard]] virtual FoundFile FindFile(std::string_view path, std::uint8_t attributeMask) = 0;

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
