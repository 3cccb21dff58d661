#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "platform/dos_error.h"

namespace kovalix {

using FileHandle = std::uint16_t;
using Segment = std::uint16_t;

enum class OpenAccess : std::uint8_t { Read = 0, Write = 1, ReadWrite = 2 };
enum class SeekOrigin : std::uint8_t { Start = 0, Current = 1, End = 2 };

// Attribute bits of a directory entry.
inline constexpr std::uint8_t kAttributeReadOnly = 1;
inline constexpr std::uint8_t kAttributeHidden = 2;
inline constexpr std::uint8_t kAttributeSystem = 4;
inline constexpr std::uint8_t kAttributeVolumeLabel = 8;
inline constexpr std::uint8_t kAttributeDirectory = 16;
inline constexpr std::uint8_t kAttributeArchive = 32;

// A file's time and date of last change, packed as DOS keeps them (local time, 2-second steps):
// time bits 11-15 hour, 5-10 minute, 0-4 second / 2; date bits 9-15 year - 1980, 5-8 month,
// 0-4 day.
struct DosFileStamp {
  std::uint16_t time = 0;
  std::uint16_t date = 0;
  friend bool operator==(const DosFileStamp&, const DosFileStamp&) = default;
};

struct DosDate {
  std::uint16_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
};

// Which host file a handle or a path stands for; two are the same file when these are equal.
struct HostFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  friend auto operator<=>(const HostFileIdentity&, const HostFileIdentity&) = default;
};

// The find-first / find-next transfer area, laid out as DOS lays it out.
inline constexpr std::size_t kTransferAreaSize = 43;
inline constexpr std::size_t kTransferAreaStateSize = 21;
inline constexpr std::size_t kTransferAreaAttribute = 21;
inline constexpr std::size_t kTransferAreaTime = 22;
inline constexpr std::size_t kTransferAreaDate = 24;
inline constexpr std::size_t kTransferAreaSize32 = 26;
inline constexpr std::size_t kTransferAreaName = 30;
inline constexpr std::size_t kTransferAreaNameSize = 13;
using TransferArea = std::span<std::uint8_t, kTransferAreaSize>;

// A refused memory request, with the size of the largest block that could have been had.
struct MemoryRefusal {
  DosError error = DosError::InsufficientMemory;
  std::uint16_t largestBlock = 0;  // paragraphs
};

// What an expanded-memory manager call answers: its status byte (0 for success) and a value.
struct ExpandedMemoryReply {
  std::uint8_t status = 0;
  std::uint16_t value = 0;
};

inline constexpr std::size_t kParagraphSize = 16;
inline constexpr std::size_t kExpandedPageSize = 16384;
inline constexpr std::size_t kPageFramePages = 4;

// Every service the program takes from DOS, the video BIOS and the expanded-memory manager.
// Paths are DOS path texts (drive letters, either separator, any case); all counts are DOS
// counts. The program reaches the services only through Dos(); tests may put a wrapper in force
// that fails chosen calls (see ForwardingDosServices).
class DosServices {
 public:
  virtual ~DosServices() = default;

  // Console and display.
  // Print string: writes the bytes of text up to, not including, the first "$" to standard output.
  virtual void PrintString(std::string_view text) = 0;
  // Direct console output of one byte to standard output.
  virtual void WriteConsoleByte(std::uint8_t byte) = 0;
  // True when standard output is a terminal, which then is the display.
  [[nodiscard]] virtual bool HasDisplay() = 0;
  virtual void ClearDisplay() = 0;
  virtual void PlaceDisplayCursor(int row, int column) = 0;
  // Text written at the display's cursor; with no display it goes to standard error.
  virtual void WriteDisplayText(std::string_view text) = 0;

  // Files.
  [[nodiscard]] virtual DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) = 0;
  // Creates a file, or empties and reuses one of that name.
  [[nodiscard]] virtual DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) = 0;
  // Creates a new file of a unique name in the directory; hands back its handle and its DOS path.
  [[nodiscard]] virtual DosResult<FileHandle> CreateUniqueFile(std::string_view directory, std::string& createdPath) = 0;
  // Reads up to buffer.size() (at most 65,535) bytes; fewer only at the end of the file.
  [[nodiscard]] virtual DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) = 0;
  // Writes up to 65,535 bytes; the count stored is smaller than asked when the disk is full.
  [[nodiscard]] virtual DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) = 0;
  [[nodiscard]] virtual DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) = 0;
  // Commits what the file holds to the disk.
  [[nodiscard]] virtual DosStatus CommitFile(FileHandle handle) = 0;
  [[nodiscard]] virtual DosStatus CloseFile(FileHandle handle) = 0;
  // Deletes an ordinary file; a read-only one is refused (AccessDenied).
  [[nodiscard]] virtual DosStatus DeleteFile(std::string_view path) = 0;
  // Puts the file at replacement in place of the file at target, which keeps its host name and
  // permission bits; the replacement's name is gone afterwards.
  [[nodiscard]] virtual DosStatus ReplaceFile(std::string_view replacement, std::string_view target) = 0;
  [[nodiscard]] virtual DosResult<DosFileStamp> GetFileStamp(FileHandle handle) = 0;
  [[nodiscard]] virtual DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) = 0;
  [[nodiscard]] virtual DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) = 0;
  [[nodiscard]] virtual DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) = 0;
  [[nodiscard]] virtual DosResult<HostFileIdentity> IdentifyPath(std::string_view path) = 0;

  // Directory search. The area stays the current transfer area until another is set.
  virtual void SetTransferArea(TransferArea area) = 0;
  [[nodiscard]] virtual DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) = 0;
  // Continues the search held in the current transfer area.
  [[nodiscard]] virtual DosStatus FindNext() = 0;

  // Conventional memory: a pool of paragraphs, empty until the program hands memory back.
  virtual void ReleaseProgramMemory(std::uint32_t paragraphs) = 0;
  [[nodiscard]] virtual std::expected<void, MemoryRefusal> ReclaimProgramMemory(std::uint32_t paragraphs) = 0;
  [[nodiscard]] virtual std::expected<Segment, MemoryRefusal> AllocateMemory(std::uint16_t paragraphs) = 0;
  [[nodiscard]] virtual DosStatus FreeMemory(Segment segment) = 0;
  // The bytes of an allocated block, or of the expanded-memory page frame.
  [[nodiscard]] virtual std::span<std::uint8_t> MemoryAt(Segment segment) = 0;

  // Expanded-memory manager; reached only while the device "EMMXXXX0" can be opened.
  [[nodiscard]] virtual ExpandedMemoryReply GetExpandedMemoryVersion() = 0;
  [[nodiscard]] virtual ExpandedMemoryReply GetUnallocatedPageCount() = 0;
  [[nodiscard]] virtual ExpandedMemoryReply AllocatePages(std::uint16_t count) = 0;
  [[nodiscard]] virtual ExpandedMemoryReply GetPageFrame() = 0;
  [[nodiscard]] virtual std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) = 0;
  [[nodiscard]] virtual std::uint8_t ReleasePages(std::uint16_t handle) = 0;

  [[nodiscard]] virtual DosDate GetSystemDate() = 0;
};

// The services in force: the host's, unless a test has put others in force.
[[nodiscard]] DosServices& Dos();
// Puts services in force (nullptr: the host's again). For tests; the program never calls it.
void UseDosServices(DosServices* services);

// The DOS command tail rebuilt from the program's arguments: argv[1], argv[2], ... joined with
// one blank each.
[[nodiscard]] std::string BuildCommandTail(int argc, const char* const* argv);

}  // namespace kovalix
