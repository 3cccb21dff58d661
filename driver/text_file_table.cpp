/*
 * Tracks open files in one fixed array, whose slots are handed out, matched by host identity and
 * reset on abandonment.
 */
#include "driver/text_file_table.h"

#include <algorithm>
#include <tuple>

namespace kovalix {
namespace {

std::array<OpenTextFile, kMostOpenFiles> openFiles;

}  // namespace

OpenTextFile& FileInSlot(TextFile file) { return openFiles[file.slot]; }

// Reserves nothing: until the caller sets inUse, a second call returns the same place.
TextFile FreeSlot() {
  const auto free = std::ranges::find_if(openFiles, [](const OpenTextFile& f) { return !f.inUse; });
  if (free == openFiles.end()) throw RunError{RunErrorNumber::TooManyFiles, "file open"};
  return TextFile{static_cast<std::uint8_t>(free - openFiles.begin())};
}

bool IsHeldOpen(const HostFileIdentity& identity) {
  return std::ranges::any_of(openFiles, [&](const OpenTextFile& f) { return f.inUse && f.identity == identity; });
}

void AbandonFile(TextFile file) {
  OpenTextFile& open = FileInSlot(file);
  std::ignore = Dos().CloseFile(open.handle);
  // Must precede the reset below, which clears both paths; the file named by replaces is left
  // alone.
  if (!open.replaces.empty()) std::ignore = Dos().DeleteFile(open.path);
  open = OpenTextFile{};
}

void RaiseFileError(FileStatement statement, DosError error, const char* step) {
  throw RunError{RunErrorForDosError(statement, error), step};
}

}  // namespace kovalix
