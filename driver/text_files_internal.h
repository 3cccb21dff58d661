#pragma once

// What the file statements' sources share: the bytes the text files give a meaning of their
// own, and the table's places.

#include <cstdint>
#include <string_view>

#include "driver/run_error.h"
#include "driver/run_error_mapping.h"
#include "driver/text_files.h"

namespace kovalix {

inline constexpr std::uint8_t kNul = 0x00;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kCtrlZ = 0x1A;

[[nodiscard]] OpenTextFile& FileInSlot(TextFileTable& files, TextFile file);

// A free place in the table; 67 when every place is taken.
[[nodiscard]] TextFile FreeSlot(TextFileTable& files);

// Closes the file at once without writing what is buffered (a replacement is discarded with it),
// and frees its place. Failures of these calls are not reported: the failure that made the file
// be given up is the one the run reports.
void AbandonFile(TextFileTable& files, TextFile file);

// Writes out what is buffered for the file. On a failure the file is given up (AbandonFile) and
// the failure thrown: 61 when the disk takes fewer bytes than were buffered.
void FlushTextBuffer(TextFileTable& files, TextFile file);

// Throws the run error of a failed platform call of the statement.
[[noreturn]] void RaiseFileError(const TextFileTable& files, FileStatement statement, DosError error, std::string_view step);

// Gives the file up (AbandonFile) after a read, write, seek or commit of it failed, and throws the
// run error of that failure.
[[noreturn]] void GiveUpFile(TextFileTable& files, TextFile file, DosError error, std::string_view step);

}  // namespace kovalix
