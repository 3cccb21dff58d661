#pragma once

// The plain DOS types that every service group shares: handles, segments, attributes, file stamps,
// the host identity and snapshot of a file, and the layout of the search record.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "platform/dos/dos_error.h"

namespace kovalix {

using FileHandle = std::uint16_t;
using Segment = std::uint16_t;

// DOS moves at most 65,535 bytes in one read or write.
inline constexpr std::size_t kLargestTransfer = 65535;
// Handles 0 to 4 are DOS's standard devices: files get the lowest free number from 5 on, and at
// most 250 are open at once.
inline constexpr FileHandle kFirstFileHandle = 5;
inline constexpr std::size_t kFileHandleCount = 250;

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

// Where a host path of a file the tool writes beside the run (a log, a journal) leads: the file
// it names now, through any links, and the directory that holds it (none when that is missing)
// with the name it has there, or would get when it is created.
struct HostFileTarget {
  std::optional<HostFileIdentity> file;
  std::optional<HostFileIdentity> directory;
  std::string name;
};

// A file as it stood when it was looked at: which file it is, its size, when it last changed (its
// contents, its name or its attributes: its status) and when its data last changed, as host times
// (since 1970, UTC), and the directory entry that named it. Any change to the file, or another file
// under that entry, shows in a snapshot taken later.
struct FileSnapshot {
  HostFileIdentity identity;
  std::uint64_t size = 0;
  std::int64_t changeSeconds = 0;
  std::int64_t changeNanoseconds = 0;
  std::int64_t dataChangeSeconds = 0;
  std::int64_t dataChangeNanoseconds = 0;
  HostFileIdentity directory;
  std::string hostName;  // the entry's name as the host spells it
  std::uint32_t mode = 0;  // the entry's own type and permission bits
  friend bool operator==(const FileSnapshot&, const FileSnapshot&) = default;
};

// What a delete of an unchanged file did: deleted it, or found its entry naming a changed file, or
// another one, and deleted nothing.
enum class UnchangedDelete : std::uint8_t { Deleted, FileChanged };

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

// What a memory call that may be refused gives.
using MemoryStatus = std::expected<void, MemoryRefusal>;
using MemoryGrant = std::expected<Segment, MemoryRefusal>;

}  // namespace kovalix
