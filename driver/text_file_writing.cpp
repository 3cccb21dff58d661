#include <span>

#include "driver/text_files_internal.h"

namespace kovalix {
namespace {

constexpr std::string_view kWriteStep = "file write";

}  // namespace

void FlushTextBuffer(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (open.buffered == 0) return;
  const auto written = files.dos.WriteFile(open.handle, std::span(open.writeBuffer).first(open.buffered));
  if (!written) {
    const DosError error = written.error();
    AbandonFile(files, file);
    RaiseFileError(files, FileStatement::Transfer, error, kWriteStep);
  }
  if (*written < open.buffered) {
    AbandonFile(files, file);
    throw RunError{RunErrorNumber::DiskFull, kWriteStep};
  }
  open.buffered = 0;
}

int ColumnAfter(int column, std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20) {
      ++column;
    } else if (byte == kCr) {
      column = 0;
    }
  }
  return column;
}

void WriteText(TextFileTable& files, TextFile file, std::string_view text) {
  OpenTextFile& open = FileInSlot(files, file);
  open.column = ColumnAfter(open.column, text);
  for (const char c : text) {
    open.writeBuffer[open.buffered++] = static_cast<std::uint8_t>(c);
    if (open.buffered == kWriteBufferSize) FlushTextBuffer(files, file);
  }
}

int TextColumn(TextFileTable& files, TextFile file) { return FileInSlot(files, file).column; }

}  // namespace kovalix
