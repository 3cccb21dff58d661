// The file statements that write: the 512-byte write buffer, whole appends, the column count and
// the commit of a move.
#include <span>

#include "driver/text_files_internal.h"

namespace kovalix {
namespace {

constexpr std::string_view kWriteStep = "file write";

// Writes the bytes to the file: appended whole to a file opened for appending, else at its
// position.
DosResult<std::uint16_t> Store(TextFileTable& files, const OpenTextFile& open, std::span<const std::uint8_t> bytes) {
  return open.append ? files.dos.AppendWhole(open.handle, bytes) : files.dos.WriteFile(open.handle, bytes);
}

}  // namespace

void FlushTextBuffer(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (open.buffered == 0) return;
  const auto written = Store(files, open, std::span(open.writeBuffer).first(open.buffered));
  if (!written) GiveUpFile(files, file, written.error(), kWriteStep);
  if (*written < open.buffered) {
    AbandonFile(files, file);
    throw RunError{RunErrorNumber::DiskFull, kWriteStep};
  }
  open.buffered = 0;
}

int ColumnAfter(int column, std::string_view text) {
  // A carriage return starts the count again, so only what follows the last one counts: the
  // bytes are counted from the end back to it.
  int counted = 0;
  for (auto byte = text.rbegin(); byte != text.rend(); ++byte) {
    const auto value = static_cast<std::uint8_t>(*byte);
    if (value == kCr) return counted;
    if (value >= 0x20) ++counted;
  }
  return column + counted;
}

void WriteText(TextFileTable& files, TextFile file, std::string_view text) {
  OpenTextFile& open = FileInSlot(files, file);
  open.column = ColumnAfter(open.column, text);
  for (const char c : text) {
    open.writeBuffer[open.buffered++] = static_cast<std::uint8_t>(c);
    if (open.buffered == kWriteBufferSize) FlushTextBuffer(files, file);
  }
}

void WriteWholeText(TextFileTable& files, TextFile file, std::string_view text) {
  FlushTextBuffer(files, file);
  OpenTextFile& open = FileInSlot(files, file);
  const auto written = Store(files, open, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (!written) GiveUpFile(files, file, written.error(), kWriteStep);
  if (*written < text.size()) {
    AbandonFile(files, file);
    throw RunError{RunErrorNumber::DiskFull, kWriteStep};
  }
  open.column = ColumnAfter(open.column, text);
}

void CommitForMove(TextFileTable& files, TextFile file) {
  const OpenTextFile& open = FileInSlot(files, file);
  if (const auto committed = files.dos.CommitDataForMove(open.handle); !committed) {
    GiveUpFile(files, file, committed.error(), kWriteStep);
  }
}

void CommitReplacementData(TextFileTable& files, TextFile file) {
  FlushTextBuffer(files, file);
  CommitForMove(files, file);
}

int TextColumn(TextFileTable& files, TextFile file) { return FileInSlot(files, file).column; }

}  // namespace kovalix
