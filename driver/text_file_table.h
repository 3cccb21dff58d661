#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "driver/run_error_mapping.h"
#include "driver/text_files.h"
#include "platform/dos_services.h"

// The table of the files the driver holds open, shared by the file statements' sources.
namespace kovalix {

inline constexpr std::size_t kMostOpenFiles = 8;
inline constexpr std::size_t kReadBufferSize = 4096;
inline constexpr std::size_t kWriteBufferSize = 512;

// The bytes the text files give a meaning of their own.
inline constexpr std::uint8_t kNul = 0x00;
inline constexpr std::uint8_t kLf = 0x0A;
inline constexpr std::uint8_t kCr = 0x0D;
inline constexpr std::uint8_t kCtrlZ = 0x1A;

struct OpenTextFile {
  bool inUse = false;
  FileHandle handle = 0;
  HostFileIdentity identity;
  // The DOS path the file was opened by; for a replacement, the new file's own path.
  std::string path;
  // For a replacement: the path of the file it takes the place of. Empty otherwise.
  std::string replaces;

  std::array<std::uint8_t, kReadBufferSize> readBuffer{};
  std::size_t readNext = 0;
  std::size_t readEnd = 0;
  bool endOfText = false;  // the end of the file, or a Ctrl-Z, has been met
  bool lastByteWasTextLf = false;

  std::array<std::uint8_t, kWriteBufferSize> writeBuffer{};
  std::size_t buffered = 0;
  int column = 0;
};

[[nodiscard]] OpenTextFile& FileInSlot(TextFile file);

// A free place in the table; 67 when every place is taken.
[[nodiscard]] TextFile FreeSlot();

// True when the host file is one the driver holds open.
[[nodiscard]] bool IsHeldOpen(const HostFileIdentity& identity);

// Closes the file at once without writing what is buffered, deletes it when it is a replacement,
// and frees its place. Failures of these calls are not reported: the failure that made the file
// be given up is the one the run reports.
void AbandonFile(TextFile file);

// Writes out what is buffered for the file. On a failure the file is given up (AbandonFile) and
// the failure thrown: 61 when the disk takes fewer bytes than were buffered.
void FlushTextBuffer(TextFile file);

// Throws the run error of a failed platform call of the statement.
[[noreturn]] void RaiseFileError(FileStatement statement, DosError error, const char* step);

}  // namespace kovalix
