// The table of open files and the failure paths the file statements' sources share.
#include "driver/text_files_internal.h"

#include <algorithm>
#include <tuple>

namespace kovalix {

// The slot is not checked against inUse, so a TextFile kept after its file was closed reaches a
// blank place, or the next file opened there.
OpenTextFile& FileInSlot(TextFileTable& files, TextFile file) { return files.slots[file.slot]; }

TextFile FreeSlot(TextFileTable& files) {
  // The lowest free place is given but not marked as taken; until the caller sets inUse, another
  // call gives the same one.
  const auto free = std::ranges::find_if(files.slots, [](const OpenTextFile& f) { return !f.inUse; });
  if (free == files.slots.end()) throw RunError{RunErrorNumber::TooManyFiles, "file open"};
  return TextFile{static_cast<std::uint8_t>(free - files.slots.begin())};
}

void AbandonFile(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  std::ignore = files.dos.CloseFile(open.handle);
  // Resetting the whole place drops the buffered bytes and clears inUse, which frees it.
  open = OpenTextFile{};
}

void RaiseFileError(const TextFileTable& files, FileStatement statement, DosError error, std::string_view step) {
  throw RunError{RunErrorForDosError(statement, error, files.deviceErrors.LastError()), step};
}

void GiveUpFile(TextFileTable& files, TextFile file, DosError error, std::string_view step) {
  // This must come first, as RaiseFileError never returns.
  AbandonFile(files, file);
  RaiseFileError(files, FileStatement::Transfer, error, step);
}

}  // namespace kovalix
