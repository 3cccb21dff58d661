// The file statements that open, close, identify and delete files, each refusing its path before
// the platform is asked and turning the platform's failure into its run error.
#include "driver/text_files.h"

#include <algorithm>
#include <optional>
#include <span>
#include <tuple>
#include <utility>

#include "driver/file_name_check.h"
#include "driver/text_files_internal.h"

namespace kovalix {
namespace {

constexpr std::string_view kOpenStep = "file open";
constexpr std::string_view kCloseStep = "file close";
constexpr std::string_view kDeleteStep = "file delete";
constexpr std::string_view kLockStep = "directory lock";

void CheckPath(std::string_view path, PathUse use, std::string_view step) {
  if (const auto fault = FileNameFault(path, use)) throw RunError{*fault, step};
}

// 55 when the path names a file the driver holds open. A path the platform cannot identify names
// no open file; its own failure comes with the open.
void RefuseFileHeldOpen(TextFileTable& files, std::string_view path, std::string_view step) {
  if (NamesFileHeldOpen(files, path)) throw RunError{RunErrorNumber::FileAlreadyOpen, step};
}

// Checks the path, then finds the file's place in the table before the platform opens it.
TextFile PrepareOpen(TextFileTable& files, std::string_view path) {
  CheckPath(path, PathUse::Open, kOpenStep);
  RefuseFileHeldOpen(files, path, kOpenStep);
  return FreeSlot(files);
}

// Closes a handle that has not yet been entered in the table, and throws the failure.
[[noreturn]] void GiveUpHandle(TextFileTable& files, FileHandle handle, FileStatement statement, DosError error) {
  std::ignore = files.dos.CloseFile(handle);
  RaiseFileError(files, statement, error, kOpenStep);
}

TextFile EnterOpenFile(TextFileTable& files, TextFile slot, FileHandle handle) {
  const auto identity = files.dos.IdentifyOpenFile(handle);
  if (!identity) GiveUpHandle(files, handle, FileStatement::Transfer, identity.error());
  OpenTextFile& open = FileInSlot(files, slot);
  open = OpenTextFile{};
  open.inUse = true;
  open.handle = handle;
  open.identity = *identity;
  return slot;
}

// Enters a file opened for appending in the table.
TextFile EnterForAppend(TextFileTable& files, TextFile slot, const DosResult<FileHandle>& handle) {
  if (!handle) RaiseFileError(files, FileStatement::OpenForAppend, handle.error(), kOpenStep);
  const TextFile entered = EnterOpenFile(files, slot, *handle);
  FileInSlot(files, entered).append = true;
  return entered;
}

}  // namespace

void HoldRunDirectories(TextFileTable& files, std::string_view inputDir, std::string_view outputDir) {
  if (const auto held = files.dos.LockRunDirectories(inputDir, outputDir); !held) {
    RaiseFileError(files, FileStatement::OpenForInput, held.error(), kLockStep);
  }
}

TextFile OpenForInput(TextFileTable& files, std::string_view path) {
  const TextFile slot = PrepareOpen(files, path);
  const auto handle = files.dos.OpenFile(path, OpenAccess::Read);
  if (!handle) RaiseFileError(files, FileStatement::OpenForInput, handle.error(), kOpenStep);
  return EnterOpenFile(files, slot, *handle);
}

TextFile OpenForAppend(TextFileTable& files, std::string_view path) {
  const TextFile slot = PrepareOpen(files, path);
  auto handle = files.dos.OpenFile(path, OpenAccess::ReadWrite);
  if (!handle && handle.error() == DosError::FileNotFound) {
    // Only a file that is still missing is created: one that another program (another area's
    // run) made meanwhile holds records already, and is opened as it is, never emptied.
    handle = files.dos.CreateNewFile(path, 0);
    if (!handle && handle.error() == DosError::FileExists) {
      handle = files.dos.OpenFile(path, OpenAccess::ReadWrite);
    } else if (!handle) {
      RaiseFileError(files, FileStatement::Create, handle.error(), kOpenStep);
    }
  }
  return EnterForAppend(files, slot, handle);
}

TextFile OpenForReplacement(TextFileTable& files, std::string_view target) {
  const TextFile slot = PrepareOpen(files, target);
  auto check = files.dos.OpenFile(target, OpenAccess::Write);
  std::optional<HostFileIdentity> madeAgain;
  if (!check && check.error() == DosError::FileNotFound) {
    // A target that has gone is made again, empty, so that there is a file to put the new one in
    // place of.
    check = files.dos.CreateFile(target, 0);
    if (!check) RaiseFileError(files, FileStatement::Create, check.error(), kOpenStep);
    const auto identity = files.dos.IdentifyOpenFile(*check);
    if (!identity) GiveUpHandle(files, *check, FileStatement::Transfer, identity.error());
    madeAgain = *identity;
  }
  if (!check) RaiseFileError(files, FileStatement::OpenForWrite, check.error(), kOpenStep);
  if (const auto closed = files.dos.CloseFile(*check); !closed) RaiseFileError(files, FileStatement::Transfer, closed.error(), kOpenStep);
  // The target is there: one the host will not let the program replace may not be written.
  const auto handle = files.dos.CreateReplacement(target);
  if (!handle) RaiseFileError(files, FileStatement::OpenForWrite, handle.error(), kOpenStep);
  const TextFile entered = EnterOpenFile(files, slot, *handle);
  FileInSlot(files, entered).replacement = true;
  FileInSlot(files, entered).targetMadeAgain = madeAgain;
  return entered;
}

std::optional<HostFileIdentity> TargetMadeAgain(TextFileTable& files, TextFile file) {
  return FileInSlot(files, file).targetMadeAgain;
}

void CommitReplacement(TextFileTable& files, TextFile file) {
  FlushTextBuffer(files, file);
  OpenTextFile& open = FileInSlot(files, file);
  if (const auto placed = files.dos.PlaceCopy(open.handle); !placed) {
    AbandonFile(files, file);
    RaiseFileError(files, FileStatement::OpenForWrite, placed.error(), kCloseStep);
  }
  // In place, its data and its name are on the disk: a close that fails now loses nothing.
  std::ignore = files.dos.CloseFile(std::exchange(open, OpenTextFile{}).handle);
}

void CloseTextFile(TextFileTable& files, TextFile file) {
  OpenTextFile& open = FileInSlot(files, file);
  if (open.replacement) {
    AbandonFile(files, file);
    return;
  }
  FlushTextBuffer(files, file);
  const auto closed = files.dos.CloseFile(open.handle);
  open = OpenTextFile{};
  if (!closed) RaiseFileError(files, FileStatement::Transfer, closed.error(), kCloseStep);
}

void CloseEveryFile(TextFileTable& files) {
  std::optional<RunError> firstFailure;
  for (std::uint8_t slot = 0; slot < kMostOpenFiles; ++slot) {
    if (!FileInSlot(files, TextFile{slot}).inUse) continue;
    try {
      CloseTextFile(files, TextFile{slot});
    } catch (const RunError& failure) {
      if (!firstFailure) firstFailure = failure;
    }
  }
  if (firstFailure) throw *firstFailure;
}

bool IsHeldOpen(const TextFileTable& files, const HostFileIdentity& identity) {
  return std::ranges::any_of(files.slots, [&](const OpenTextFile& f) { return f.inUse && f.identity == identity; });
}

WriterWatch WatchForWriters(TextFileTable& files, TextFile file, WriterWait wait) {
  return files.dos.WatchForWriters(FileInSlot(files, file).handle, wait).value_or(WriterWatch::NotOffered);
}

bool WriterOpenedSinceWatched(TextFileTable& files, TextFile file) {
  return files.dos.WriterOpenedSinceWatched(FileInSlot(files, file).handle).value_or(false);
}

PathNames WhatPathNames(TextFileTable& files, std::string_view path, const HostFileIdentity& identity) {
  const auto named = files.dos.IdentifyPath(path);
  if (!named) return PathNames::Nothing;
  return *named == identity ? PathNames::TheFile : PathNames::AnotherFile;
}

bool NamesFileHeldOpen(TextFileTable& files, std::string_view path) {
  const auto identity = files.dos.IdentifyPath(path);
  return identity && IsHeldOpen(files, *identity);
}

bool DeleteCopiedFile(TextFileTable& files, std::string_view path, const FileSnapshot& snapshot) {
  CheckPath(path, PathUse::Delete, kDeleteStep);
  if (IsHeldOpen(files, snapshot.identity)) throw RunError{RunErrorNumber::FileAlreadyOpen, kDeleteStep};
  const auto deleted = files.dos.DeleteUnchangedFile(path, snapshot);
  if (!deleted) RaiseFileError(files, FileStatement::Delete, deleted.error(), kDeleteStep);
  return *deleted == UnchangedDelete::Deleted;
}

}  // namespace kovalix
