// The file statements that read: the buffered reading of lines up to a Ctrl-Z, and reading a whole
// file.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <utility>

#include "driver/text_files_internal.h"

namespace kovalix {
namespace {

constexpr std::string_view kReadStep = "file read";

// Makes sure a byte waits in the buffer unless the text is over; a Ctrl-Z is left unread there.
// Returns whether a byte waits.
bool ByteWaiting(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (open.endOfText) return false;
  if (open.readNext == open.readEnd) {
    const auto read = files.dos.ReadFile(open.handle, open.readBuffer);
    if (!read) GiveUpFile(files, file, read.error(), kReadStep);
    open.readNext = 0;
    open.readEnd = *read;
    if (*read == 0) {
      open.endOfText = true;
      return false;
    }
  }
  if (open.readBuffer[open.readNext] == kCtrlZ) {
    open.endOfText = true;
    return false;
  }
  return true;
}

// Starts the reading again at the file's beginning.
void Rewind(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (const auto start = files.dos.SeekFile(open.handle, 0, SeekOrigin::Start); !start) {
    GiveUpFile(files, file, start.error(), kReadStep);
  }
  open.readNext = 0;
  open.readEnd = 0;
  open.endOfText = false;
}

}  // namespace

void ChooseLineEnds(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  bool crMet = false;
  while (ByteWaiting(files, file)) {
    const auto first = open.readBuffer.begin() + static_cast<std::ptrdiff_t>(open.readNext);
    const auto last = open.readBuffer.begin() + static_cast<std::ptrdiff_t>(open.readEnd);
    const auto found = std::find_if(first, last, [](std::uint8_t byte) { return byte == kCr || byte == kCtrlZ; });
    if (found != last && *found == kCr) {
      crMet = true;
      break;
    }
    open.readNext = static_cast<std::size_t>(found - open.readBuffer.begin());
  }
  Rewind(files, file);
  open.lfEndsLines = !crMet;
}

std::string ReadAllBytes(TextFileTable& files, TextFile file) {
  const OpenTextFile& open = FileInSlot(files, file);
  Rewind(files, file);
  std::string bytes;
  std::array<std::uint8_t, kReadBufferSize> chunk{};
  while (true) {
    const auto read = files.dos.ReadFile(open.handle, chunk);
    if (!read) GiveUpFile(files, file, read.error(), kReadStep);
    if (*read == 0) break;
    bytes.append(reinterpret_cast<const char*>(chunk.data()), *read);
  }
  Rewind(files, file);
  return bytes;
}

const HostFileIdentity& OpenFileIdentity(TextFileTable& files, TextFile file) { return FileInSlot(files, file).identity; }

FileHandle HandleOf(TextFileTable& files, TextFile file) { return FileInSlot(files, file).handle; }

bool AtEndOfText(TextFileTable& files, TextFile file) { return !ByteWaiting(files, file); }

TextLine ReadTextLine(TextFileTable& files, TextFile file, std::size_t room) {
  OpenTextFile& open = FileInSlot(files, file);
  TextLine line;
  const auto keep = [&](std::span<const std::uint8_t> bytes) {
    const std::size_t kept = std::min(bytes.size(), room - line.bytes.size());
    line.bytes.append(reinterpret_cast<const char*>(bytes.data()), kept);
    if (kept < bytes.size()) line.whole = false;
  };
  while (ByteWaiting(files, file)) {
    // Bytes other than CR, NUL and Ctrl-Z are text: take as many as the buffer holds at once.
    const std::uint8_t* const first = open.readBuffer.data() + open.readNext;
    const std::uint8_t* const last = open.readBuffer.data() + open.readEnd;
    const std::uint8_t* plainEnd = first;
    while (plainEnd != last && *plainEnd != kCr && *plainEnd != kNul && *plainEnd != kCtrlZ &&
           !(open.lfEndsLines && *plainEnd == kLf)) {
      ++plainEnd;
    }
    if (plainEnd != first) {
      keep({first, plainEnd});
      open.lastByteWasTextLf = plainEnd[-1] == kLf;
      open.readNext += static_cast<std::size_t>(plainEnd - first);
      line.fileBytes += static_cast<std::size_t>(plainEnd - first);
      continue;
    }
    const std::uint8_t byte = open.readBuffer[open.readNext++];
    ++line.fileBytes;
    if (byte == kLf) break;  // the line end of a host text file
    const bool afterTextLf = std::exchange(open.lastByteWasTextLf, false);
    if (byte == kNul) continue;
    // A CR: text right after an LF kept as text, else the end of the line with its LF.
    if (!afterTextLf) {
      if (ByteWaiting(files, file) && open.readBuffer[open.readNext] == kLf) {
        ++open.readNext;
        ++line.fileBytes;
      }
      break;
    }
    keep(std::span(&byte, 1));
  }
  return line;
}

}  // namespace kovalix
