#include "driver/text_files.h"

#include <algorithm>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "driver/file_name_check.h"
#include "driver/text_file_table.h"

namespace kovalix {
namespace {

constexpr const char* kOpenStep = "file open";
constexpr const char* kCloseStep = "file close";
constexpr const char* kDeleteStep = "file delete";

// How far back from the end of a file to append at a Ctrl-Z.
constexpr std::uint32_t kAppendSearchSize = 128;

void CheckPath(std::string_view path, PathUse use, const char* step) {
  if (const auto fault = FileNameFault(path, use)) throw RunError{*fault, step};
}

// 55 when the path names a file the driver holds open. A path the platform cannot identify names
// no open file; its own failure comes with the open.
void RefuseFileHeldOpen(std::string_view path, const char* step) {
  if (NamesFileHeldOpen(path)) throw RunError{RunErrorNumber::FileAlreadyOpen, step};
}

// Checks the path, then finds the file's place in the table before the platform opens it.
TextFile PrepareOpen(std::string_view path) {
  CheckPath(path, PathUse::Open, kOpenStep);
  RefuseFileHeldOpen(path, kOpenStep);
  return FreeSlot();
}

// Closes a handle that has not yet been entered in the table, and throws the failure.
[[noreturn]] void GiveUpHandle(FileHandle handle, FileStatement statement, DosError error) {
  std::ignore = Dos().CloseFile(handle);
  RaiseFileError(statement, error, kOpenStep);
}

TextFile EnterOpenFile(TextFile slot, FileHandle handle, std::string_view path, std::string_view replaces) {
  const auto identity = Dos().IdentifyOpenFile(handle);
  if (!identity) {
    if (!replaces.empty()) std::ignore = Dos().DeleteFile(path);
    GiveUpHandle(handle, FileStatement::Transfer, identity.error());
  }
  OpenTextFile& open = FileInSlot(slot);
  open = OpenTextFile{};
  open.inUse = true;
  open.handle = handle;
  open.identity = *identity;
  open.path = path;
  open.replaces = replaces;
  return slot;
}

// How far before the end appending begins: at the first Ctrl-Z within the last 128 bytes, or at
// the end itself. Leaves the file's position anywhere.
DosResult<std::uint32_t> AppendDistanceFromEnd(FileHandle handle) {
  const auto size = Dos().SeekFile(handle, 0, SeekOrigin::End);
  if (!size) return size;
  const std::uint32_t examined = std::min(*size, kAppendSearchSize);
  if (const auto moved = Dos().SeekFile(handle, -static_cast<std::int32_t>(examined), SeekOrigin::End); !moved) return moved;
  std::array<std::uint8_t, kAppendSearchSize> tail{};
  std::size_t held = 0;
  while (held < examined) {
    const auto read = Dos().ReadFile(handle, std::span(tail).subspan(held, examined - held));
    if (!read) return std::unexpected(read.error());
    if (*read == 0) break;
    held += *read;
  }
  const std::span<const std::uint8_t> bytes = std::span(tail).first(held);
  const auto ctrlZ = std::ranges::find(bytes, kCtrlZ);
  if (ctrlZ == bytes.end()) return 0;
  return examined - static_cast<std::uint32_t>(ctrlZ - bytes.begin());
}

// The directory part of a path: up to its last separator, or its drive.
std::string_view DirectoryOf(std::string_view path) {
  const auto separator = path.find_last_of("\\/");
  if (separator != std::string_view::npos) return path.substr(0, separator + 1);
  return path.size() >= 2 && path[1] == ':' ? path.substr(0, 2) : std::string_view{};
}

}  // namespace

TextFile OpenForInput(std::string_view path) {
  const TextFile slot = PrepareOpen(path);
  const auto handle = Dos().OpenFile(path, OpenAccess::Read);
  if (!handle) RaiseFileError(FileStatement::OpenForInput, handle.error(), kOpenStep);
  return EnterOpenFile(slot, *handle, path, {});
}

TextFile OpenForAppend(std::string_view path) {
  const TextFile slot = PrepareOpen(path);
  auto handle = Dos().OpenFile(path, OpenAccess::ReadWrite);
  if (!handle && handle.error() == DosError::FileNotFound) {
    handle = Dos().CreateFile(path, 0);
    if (!handle) RaiseFileError(FileStatement::Create, handle.error(), kOpenStep);
  }
  if (!handle) RaiseFileError(FileStatement::OpenForAppend, handle.error(), kOpenStep);
  const auto distance = AppendDistanceFromEnd(*handle);
  if (!distance) GiveUpHandle(*handle, FileStatement::Transfer, distance.error());
  const auto placed = Dos().SeekFile(*handle, -static_cast<std::int32_t>(*distance), SeekOrigin::End);
  if (!placed) GiveUpHandle(*handle, FileStatement::Transfer, placed.error());
  return EnterOpenFile(slot, *handle, path, {});
}

TextFile OpenForReplacement(std::string_view target) {
  const TextFile slot = PrepareOpen(target);
  auto check = Dos().OpenFile(target, OpenAccess::Write);
  if (!check && check.error() == DosError::FileNotFound) {
    // A target that has gone is made again, empty, so that there is a file to put the new one in
    // place of.
    check = Dos().CreateFile(target, 0);
    if (!check) RaiseFileError(FileStatement::Create, check.error(), kOpenStep);
  }
  if (!check) RaiseFileError(FileStatement::OpenForWrite, check.error(), kOpenStep);
  if (const auto closed = Dos().CloseFile(*check); !closed) RaiseFileError(FileStatement::Transfer, closed.error(), kOpenStep);
  std::string createdPath;
  const auto handle = Dos().CreateUniqueFile(DirectoryOf(target), createdPath);
  if (!handle) RaiseFileError(FileStatement::Create, handle.error(), kOpenStep);
  return EnterOpenFile(slot, *handle, createdPath, target);
}

void CommitReplacement(TextFile file) {
  FlushTextBuffer(file);
  OpenTextFile& open = FileInSlot(file);
  if (const auto committed = Dos().CommitFile(open.handle); !committed) {
    AbandonFile(file);
    RaiseFileError(FileStatement::Transfer, committed.error(), kCloseStep);
  }
  const OpenTextFile closing = std::exchange(open, OpenTextFile{});
  if (const auto closed = Dos().CloseFile(closing.handle); !closed) {
    std::ignore = Dos().DeleteFile(closing.path);
    RaiseFileError(FileStatement::Transfer, closed.error(), kCloseStep);
  }
  if (const auto replaced = Dos().ReplaceFile(closing.path, closing.replaces); !replaced) {
    std::ignore = Dos().DeleteFile(closing.path);
    RaiseFileError(FileStatement::OpenForWrite, replaced.error(), kCloseStep);
  }
}

void CloseTextFile(TextFile file) {
  OpenTextFile& open = FileInSlot(file);
  if (!open.replaces.empty()) {
    AbandonFile(file);
    return;
  }
  FlushTextBuffer(file);
  const auto closed = Dos().CloseFile(open.handle);
  open = OpenTextFile{};
  if (!closed) RaiseFileError(FileStatement::Transfer, closed.error(), kCloseStep);
}

void CloseEveryFile() {
  std::optional<RunError> firstFailure;
  for (std::uint8_t slot = 0; slot < kMostOpenFiles; ++slot) {
    if (!FileInSlot(TextFile{slot}).inUse) continue;
    try {
      CloseTextFile(TextFile{slot});
    } catch (const RunError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) throw *firstFailure;
}

bool NamesFileHeldOpen(std::string_view path) {
  const auto identity = Dos().IdentifyPath(path);
  return identity && IsHeldOpen(*identity);
}

void DeleteNamedFile(std::string_view path) {
  CheckPath(path, PathUse::Delete, kDeleteStep);
  RefuseFileHeldOpen(path, kDeleteStep);
  if (const auto deleted = Dos().DeleteFile(path); !deleted) RaiseFileError(FileStatement::Delete, deleted.error(), kDeleteStep);
}

}  // namespace kovalix
