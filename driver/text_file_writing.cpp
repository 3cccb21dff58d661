#include <span>

#include "driver/text_file_table.h"
#include "driver/text_files.h"

namespace kovalix {
namespace {

constexpr const char* kWriteStep = "file write";

}  // namespace

void FlushTextBuffer(TextFile file) {
  OpenTextFile& open = FileInSlot(file);
  if (open.buffered == 0) return;
  const auto written = Dos().WriteFile(open.handle, std::span(open.writeBuffer).first(open.buffered));
  if (!written) {
    const DosError error = written.error();
    AbandonFile(file);
    RaiseFileError(FileStatement::Transfer, error, kWriteStep);
  }
  if (*written < open.buffered) {
    AbandonFile(file);
    throw RunError{RunErrorNumber::DiskFull, kWriteStep};
  }
  open.buffered = 0;
}

void WriteText(TextFile file, std::string_view text) {
  OpenTextFile& open = FileInSlot(file);
  for (const char c : text) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20) {
      ++open.column;
    } else if (byte == kCr) {
      open.column = 0;
    }
    open.writeBuffer[open.buffered++] = byte;
    if (open.buffered == kWriteBufferSize) FlushTextBuffer(file);
  }
}

int TextColumn(TextFile file) { return FileInSlot(file).column; }

}  // namespace kovalix
