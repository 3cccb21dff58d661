// The copy in its steps: the buffer obtained, the source opened and the destination created beside
// its name, the host's own copy and then the buffer loop, and the whole copy stamped and put in
// place.
#include "fileutil/buffered_copy.h"

#include <algorithm>
#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "fileutil/device_error_guard.h"
#include "fileutil/path_argument.h"
#include "platform/dos/dos_names.h"
#include "platform/dos/dos_services.h"

namespace kovalix {
namespace {

constexpr std::uint16_t kSmallestBufferParagraphs = 256;
constexpr std::uint16_t kChunkParagraphs = 3840;
constexpr std::size_t kChunkBytes = kChunkParagraphs * kParagraphSize;  // the most one read or write moves
constexpr std::uint16_t kConventionalUnitParagraphs = 1024;
constexpr std::uint16_t kImpossibleRequest = 65535;
constexpr std::uint16_t kPagesPerWindow = kPageFramePages;
constexpr std::size_t kBytesPerPage = 15360;  // of a page's 16,384, so that a full window moves one chunk
constexpr std::uint8_t kLeastManagerVersion = 0x32;

constexpr UtilityResult kDiskFull = 10;  // the device error number of a write fault
// Expanded-memory failures of our own numbering, above 511: none is a DOS error (256 + n), a
// device error, a status byte, or a version failure (256 x status + version below 0x32) for the
// statuses managers give (0, and 128 up).
constexpr UtilityResult kNoFreeExpandedPage = 512;  // the manager has no free page
// The manager reports version 0 with status 0: 256 x 0 + 0 would read as a whole copy.
constexpr UtilityResult kVersionZero = 513;

enum class BufferKind : std::uint8_t { Conventional, Expanded };

// Everything one call holds; each call starts with nothing held.
struct CopyState {
  explicit CopyState(const DosServices& services) : dos(services) {}

  const DosServices& dos;
  std::optional<FileHandle> source;
  std::optional<FileHandle> destination;
  bool endFlag = false;
  std::uint32_t bytesRead = 0;  // where the reads have reached, counted as a DOS file position
  BufferKind bufferKind = BufferKind::Conventional;
  std::optional<Segment> conventionalBlock;
  std::uint16_t blockParagraphs = 0;  // P
  std::uint16_t conventionalUnits = 0;
  std::optional<std::uint16_t> expandedHandle;
  std::uint16_t pageCount = 0;  // N
  Segment pageFrame = 0;
};

UtilityResult CheckMemoryCall(const MemoryGrant& outcome) {
  return CheckDeviceErrorGuard(outcome ? DosError::None : outcome.error().error);
}

UtilityResult ObtainConventionalMemory(CopyState& state) {
  std::uint16_t paragraphs = kImpossibleRequest;
  auto block = state.dos.memory.AllocateMemory(paragraphs);
  // The refusal tells the size of the largest free block; a system that granted the request
  // would have given the buffer already.
  if (!block) {
    paragraphs = block.error().largestBlock;
    if (paragraphs < kSmallestBufferParagraphs) return PlatformFailure(block.error().error);
    block = state.dos.memory.AllocateMemory(paragraphs);
  }
  if (block) state.conventionalBlock = *block;
  if (const UtilityResult outcome = CheckMemoryCall(block); outcome != kUtilitySuccess) return outcome;
  state.blockParagraphs = paragraphs;
  state.conventionalUnits = paragraphs / kConventionalUnitParagraphs;
  return kUtilitySuccess;
}

// Whether a manager is present: its device opens and answers an output status query. Errors are
// DOS error numbers as they come, with no 256 added.
UtilityResult ProbeManagerDevice(FileServices& files) {
  const auto device = files.OpenFile(kExpandedMemoryDeviceName, OpenAccess::Read);
  if (!device) return DosErrorNumber(device.error());
  const auto status = files.GetDeviceOutputStatus(*device);
  const auto closed = files.CloseFile(*device);
  if (!status) return DosErrorNumber(status.error());
  if (!closed) return DosErrorNumber(closed.error());
  return kUtilitySuccess;
}

UtilityResult ObtainExpandedMemory(CopyState& state) {
  if (const UtilityResult outcome = ProbeManagerDevice(state.dos.files); outcome != kUtilitySuccess) return outcome;

  const ExpandedMemoryReply version = state.dos.expandedMemory.GetExpandedMemoryVersion();
  const auto versionByte = static_cast<std::uint8_t>(version.value);
  if (versionByte < kLeastManagerVersion) {
    const auto tooOld = static_cast<UtilityResult>(static_cast<std::uint16_t>(version.status << 8 | versionByte));
    return tooOld != kUtilitySuccess ? tooOld : kVersionZero;
  }

  const ExpandedMemoryReply unallocated = state.dos.expandedMemory.GetUnallocatedPageCount();
  if (unallocated.status != 0) return unallocated.status;
  if (unallocated.value == 0) return kNoFreeExpandedPage;

  const ExpandedMemoryReply allocated = state.dos.expandedMemory.AllocatePages(unallocated.value);
  if (allocated.status != 0) return allocated.status;
  state.expandedHandle = allocated.value;
  state.pageCount = unallocated.value;

  const ExpandedMemoryReply frame = state.dos.expandedMemory.GetPageFrame();
  if (frame.status != 0) return frame.status;
  state.pageFrame = frame.value;
  return kUtilitySuccess;
}

// Mode 1 conventional only, mode 2 expanded only; otherwise conventional, with expanded memory
// preferred when it offers more, and as the last resort. What is obtained is held either way.
UtilityResult ObtainBuffer(std::int16_t mode, CopyState& state) {
  if (mode == 1) {
    state.bufferKind = BufferKind::Conventional;
    return ObtainConventionalMemory(state);
  }
  if (mode == 2) {
    state.bufferKind = BufferKind::Expanded;
    return ObtainExpandedMemory(state);
  }
  const UtilityResult conventional = ObtainConventionalMemory(state);
  const UtilityResult expanded = ObtainExpandedMemory(state);
  if (conventional != kUtilitySuccess) {
    state.bufferKind = BufferKind::Expanded;
    return expanded;
  }
  const bool expandedOffersMore = expanded == kUtilitySuccess && state.conventionalUnits < state.pageCount;
  state.bufferKind = expandedOffersMore ? BufferKind::Expanded : BufferKind::Conventional;
  return kUtilitySuccess;
}

// Writes one filled chunk or window: the guard's check, then a short count means a full disk.
UtilityResult WriteBufferPart(const CopyState& state, std::span<const std::uint8_t> data) {
  const auto written = state.dos.files.WriteFile(*state.destination, data);
  if (const UtilityResult outcome = CheckDeviceErrorGuard(written); outcome != kUtilitySuccess) return outcome;
  if (*written < data.size()) return kDiskFull;
  return kUtilitySuccess;
}

// One chunk of 16 x P bytes for a block of at most one chunk; otherwise as many whole chunks as
// the block holds, one after another from its start.
UtilityResult ConventionalLoop(CopyState& state) {
  const std::span<std::uint8_t> block = state.dos.memory.MemoryAt(*state.conventionalBlock);
  const bool oneChunk = state.blockParagraphs <= kChunkParagraphs;
  const std::size_t chunkBytes = oneChunk ? std::size_t{state.blockParagraphs} * kParagraphSize : kChunkBytes;
  const std::size_t chunkCount = oneChunk ? 1 : state.blockParagraphs / kChunkParagraphs;

  while (!state.endFlag) {
    std::size_t chunksRead = 0;
    std::uint16_t lastCount = 0;
    while (chunksRead < chunkCount) {
      const auto read = state.dos.files.ReadFile(*state.source, block.subspan(chunksRead * chunkBytes, chunkBytes));
      if (const UtilityResult outcome = CheckDeviceErrorGuard(read); outcome != kUtilitySuccess) return outcome;
      state.bytesRead += *read;
      ++chunksRead;
      lastCount = *read;
      if (lastCount < chunkBytes) {
        state.endFlag = true;
        break;
      }
    }
    for (std::size_t chunk = 0; chunk < chunksRead; ++chunk) {
      const std::size_t count = chunk + 1 == chunksRead ? lastCount : chunkBytes;
      if (count == 0) break;
      if (const UtilityResult outcome = WriteBufferPart(state, block.subspan(chunk * chunkBytes, count));
          outcome != kUtilitySuccess) {
        return outcome;
      }
    }
  }
  return kUtilitySuccess;
}

// Window w holds logical pages 4w to 4w + 3, the last window only the pages there are.
std::uint16_t PagesInWindow(const CopyState& state, std::size_t window) {
  const std::size_t firstPage = window * kPagesPerWindow;
  return static_cast<std::uint16_t>(std::min<std::size_t>(kPagesPerWindow, state.pageCount - firstPage));
}

bool HoldsLastPage(const CopyState& state, std::size_t window) {
  return (window + 1) * kPagesPerWindow >= state.pageCount;
}

// Puts the window's pages at physical pages 0 to 3; gives the data area at the frame's start, or
// the manager's status when a mapping fails.
std::expected<std::span<std::uint8_t>, std::uint8_t> MapWindow(const CopyState& state, std::size_t window) {
  const std::uint16_t pages = PagesInWindow(state, window);
  for (std::uint16_t page = 0; page < pages; ++page) {
    const auto logicalPage = static_cast<std::uint16_t>(window * kPagesPerWindow + page);
    if (const std::uint8_t status = state.dos.expandedMemory.MapPage(static_cast<std::uint8_t>(page), logicalPage, *state.expandedHandle);
        status != 0) {
      return std::unexpected(status);
    }
  }
  return state.dos.expandedMemory.PageFrameAt(state.pageFrame).first(pages * kBytesPerPage);
}

UtilityResult ExpandedLoop(CopyState& state) {
  while (!state.endFlag) {
    std::size_t windowsRead = 0;
    std::uint16_t lastCount = 0;
    for (;;) {
      const std::size_t window = windowsRead;
      const auto data = MapWindow(state, window);
      if (!data) return data.error();
      const auto read = state.dos.files.ReadFile(*state.source, *data);
      if (const UtilityResult outcome = CheckDeviceErrorGuard(read); outcome != kUtilitySuccess) return outcome;
      state.bytesRead += *read;
      ++windowsRead;
      lastCount = *read;
      // The buffer is full after its last window, whatever that read returned.
      if (HoldsLastPage(state, window)) break;
      if (lastCount < data->size()) {
        state.endFlag = true;
        break;
      }
    }
    for (std::size_t window = 0; window < windowsRead; ++window) {
      const std::size_t count = window + 1 == windowsRead ? lastCount : PagesInWindow(state, window) * kBytesPerPage;
      if (count == 0) return kUtilitySuccess;
      const auto data = MapWindow(state, window);
      if (!data) return data.error();
      if (const UtilityResult outcome = WriteBufferPart(state, data->first(count)); outcome != kUtilitySuccess) {
        return outcome;
      }
    }
  }
  return kUtilitySuccess;
}

// Whether the path names the file open as the source; empty when either identity cannot be had.
std::optional<bool> NamesOpenSource(const CopyState& state, std::string_view path) {
  const auto sourceFile = state.dos.files.IdentifyOpenFile(*state.source);
  const auto pathFile = state.dos.files.IdentifyPath(path);
  if (!sourceFile || !pathFile) return std::nullopt;
  return *sourceFile == *pathFile;
}

// Whether the copy read something other than the whole file now at the source path: that path
// names another file (one renamed over it) or none, or the file goes on past the last read. A
// caller deletes the source by its path once the copy is whole, so doubt counts as a change.
bool SourceChanged(const CopyState& state, std::string_view source) {
  if (!NamesOpenSource(state, source).value_or(false)) return true;
  const auto end = state.dos.files.SeekFile(*state.source, 0, SeekOrigin::End);
  return !end || *end != state.bytesRead;
}

UtilityResult Copy(CopyState& state, std::string_view source, const FileSnapshot* sourceSnapshot,
                   std::string_view destination) {
  const auto opened = state.dos.files.OpenCopySource(source, sourceSnapshot);
  if (opened) state.source = *opened;
  if (const UtilityResult outcome = CheckDeviceErrorGuard(opened); outcome != kUtilitySuccess) return outcome;

  // A copy onto the source itself is refused when known to be one, and the source left as it is.
  if (NamesOpenSource(state, destination).value_or(false)) return kCopySharingRefusal;

  const auto created = state.dos.files.CreateCopyDestination(destination, *state.source);
  if (created) state.destination = *created;
  if (const UtilityResult outcome = CheckDeviceErrorGuard(created); outcome != kUtilitySuccess) return outcome;
  state.dos.files.ReserveSpaceForCopy(*state.destination, *state.source);
  // The host copies what it can between the files itself; the buffer goes on from where it
  // stopped, from the start when it could not, and finds the end of the source or what stopped it.
  if (const auto copied = state.dos.files.CopyRestOfFile(*state.destination, *state.source)) state.bytesRead += *copied;

  const UtilityResult copied = state.bufferKind == BufferKind::Expanded ? ExpandedLoop(state) : ConventionalLoop(state);
  if (copied == kUtilitySuccess && SourceChanged(state, source)) return kCopySharingRefusal;
  return copied;
}

void ReleaseBuffers(const CopyState& state) {
  if (state.expandedHandle) (void)state.dos.expandedMemory.ReleasePages(*state.expandedHandle);
  if (state.conventionalBlock) (void)state.dos.memory.FreeMemory(*state.conventionalBlock);
}

// The destination gets the source's date and time, on success and failure alike. A whole copy
// is then put in place under its name; until then, and when it fails or stays unplaced, the name
// holds what it held before, and the closed destination is gone. Gives the copy's result, which a
// failure to stamp or place a whole copy turns into that failure.
UtilityResult StampPlaceAndClose(const CopyState& state, UtilityResult copied) {
  UtilityResult result = copied;
  DosResult<DosFileStamp> sourceStamp = std::unexpected(DosError::InvalidHandle);
  if (state.source) {
    sourceStamp = state.dos.files.GetFileStamp(*state.source);
    (void)state.dos.files.CloseFile(*state.source);
  }
  if (state.destination) {
    DosStatus stamped = sourceStamp ? state.dos.files.SetFileStamp(*state.destination, *sourceStamp)
                                    : DosStatus(std::unexpected(sourceStamp.error()));
    if (result == kUtilitySuccess) result = CheckDeviceErrorGuard(stamped);
    if (result == kUtilitySuccess) result = CheckDeviceErrorGuard(state.dos.files.PlaceCopy(*state.destination));
    (void)state.dos.files.CloseFile(*state.destination);
  }
  return result;
}

void CopyWithSnapshot(const DosServices& dos, const std::int16_t& mode, const std::string& source,
                      const FileSnapshot* sourceSnapshot, const std::string& destination, UtilityResult& result) {
  InstallDeviceErrorGuard(dos.deviceErrors);
  CopyState state(dos);
  UtilityResult outcome = ObtainBuffer(mode, state);
  if (outcome == kUtilitySuccess) outcome = Copy(state, PathArgument(source), sourceSnapshot, PathArgument(destination));
  ReleaseBuffers(state);
  result = StampPlaceAndClose(state, outcome);
  RemoveDeviceErrorGuard(dos.deviceErrors);
}

}  // namespace

void CopyFileBuffered(const DosServices& dos, const std::int16_t& mode, const std::string& source, const std::string& destination,
                      UtilityResult& result) {
  CopyWithSnapshot(dos, mode, source, nullptr, destination, result);
}

void CopyFileBuffered(const DosServices& dos, const std::int16_t& mode, const std::string& source,
                      const FileSnapshot& sourceSnapshot, const std::string& destination, UtilityResult& result) {
  CopyWithSnapshot(dos, mode, source, &sourceSnapshot, destination, result);
}

}  // namespace kovalix
