#include <span>
#include <utility>

#include "driver/text_file_table.h"
#include "driver/text_files.h"

namespace kovalix {
namespace {

constexpr const char* kReadStep = "file read";

constexpr std::uint8_t kNul = 0x00;
constexpr std::uint8_t kLf = 0x0A;
constexpr std::uint8_t kCr = 0x0D;
constexpr std::uint8_t kCtrlZ = 0x1A;

// Makes sure a byte waits in the buffer unless the text is over; a Ctrl-Z is left unread there.
// Returns whether a byte waits.
bool ByteWaiting(TextFile file) {
  OpenTextFile& open = FileInSlot(file);
  if (open.endOfText) return false;
  if (open.readNext == open.readEnd) {
    const auto read = Dos().ReadFile(open.handle, open.readBuffer);
    if (!read) {
      const DosError error = read.error();
      AbandonFile(file);
      RaiseFileError(FileStatement::Transfer, error, kReadStep);
    }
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

}  // namespace

bool AtEndOfText(TextFile file) { return !ByteWaiting(file); }

TextLine ReadTextLine(TextFile file, std::size_t room) {
  OpenTextFile& open = FileInSlot(file);
  TextLine line;
  const auto keep = [&](std::uint8_t byte) {
    if (line.bytes.size() < room) {
      line.bytes.push_back(static_cast<char>(byte));
    } else {
      line.whole = false;
    }
  };
  while (ByteWaiting(file)) {
    const std::uint8_t byte = open.readBuffer[open.readNext++];
    const bool afterTextLf = std::exchange(open.lastByteWasTextLf, false);
    if (byte == kNul) continue;
    if (byte == kCr && !afterTextLf) {
      if (ByteWaiting(file) && open.readBuffer[open.readNext] == kLf) ++open.readNext;
      break;
    }
    keep(byte);
    open.lastByteWasTextLf = byte == kLf;
  }
  return line;
}

}  // namespace kovalix
