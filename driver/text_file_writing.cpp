#include <span>
#include <tuple>

#include "driver/text_files_internal.h"

namespace kovalix {
namespace {

constexpr std::string_view kWriteStep = "file write";

}  // namespace

void FlushTextBuffer(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (open.buffered == 0) return;
  const auto written = files.dos.WriteFile(open.handle, std::span(open.writeBuffer).first(open.buffered));
  if (!written) GiveUpFile(files, file, written.error(), kWriteStep);
  if (*written < open.buffered) {
    AbandonFile(files, file);
    throw RunError{RunErrorNumber::DiskFull, kWriteStep};
  }
  open.writePosition += static_cast<std::uint32_t>(open.buffered);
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

void WriteWholeText(TextFileTable& files, TextFile file, std::string_view text) {
  FlushTextBuffer(files, file);
  OpenTextFile& open = FileInSlot(files, file);
  const std::uint32_t start = open.writePosition;
  const auto written = files.dos.WriteFile(open.handle, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  if (written && *written == text.size()) {
    open.column = ColumnAfter(open.column, text);
    open.writePosition += static_cast<std::uint32_t>(text.size());
    return;
  }
  // What reached the file is taken off again, and the bytes it wrote over are put back: they had
  // room on the disk before. Should that fail as well, the failure of the write is still the one
  // reported.
  if (files.dos.SeekFile(open.handle, static_cast<std::int32_t>(start), SeekOrigin::Start)) {
    const std::uint32_t overwrittenEnd = open.appendStart + static_cast<std::uint32_t>(open.overwritten.size());
    if (start >= open.appendStart && start < overwrittenEnd) {
      const std::string_view back = std::string_view(open.overwritten).substr(start - open.appendStart);
      std::ignore = files.dos.WriteFile(open.handle, std::span(reinterpret_cast<const std::uint8_t*>(back.data()), back.size()));
    }
    std::ignore = files.dos.TruncateFile(open.handle);
  }
  if (!written) GiveUpFile(files, file, written.error(), kWriteStep);
  AbandonFile(files, file);
  throw RunError{RunErrorNumber::DiskFull, kWriteStep};
}

void CommitForMove(TextFileTable& files, TextFile file) {
  const OpenTextFile& open = FileInSlot(files, file);
  if (const auto committed = files.dos.CommitDataForMove(open.handle); !committed) {
    GiveUpFile(files, file, committed.error(), kWriteStep);
  }
}

int TextColumn(TextFileTable& files, TextFile file) { return FileInSlot(files, file).column; }

}  // namespace kovalix
