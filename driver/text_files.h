#pragma once

// The driver's file statements. Every one either completes or throws the RunError of the failure;
// a failed read or write closes that file at once, without writing what is still buffered for it.
// Paths are DOS path texts; a path that begins with a device name (68) or is not a valid file
// name (64) is refused before the platform is asked.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/dos/device_error.h"
#include "platform/dos/file_services.h"

namespace kovalix {

// A file the driver holds open: its place in the table of open files.
struct TextFile {
  std::uint8_t slot = 0;
};

inline constexpr std::size_t kMostOpenFiles = 8;
inline constexpr std::size_t kReadBufferSize = 4096;
inline constexpr std::size_t kWriteBufferSize = 512;

// One place in the table: the open file and its buffers.
struct OpenTextFile {
  bool inUse = false;
  FileHandle handle = 0;
  HostFileIdentity identity;
  // A new file that is to take the place of another (CommitReplacement); closed any other way,
  // it is gone.
  bool replacement = false;
  // The replacement's target, when the open had to make it again, empty, as it had gone.
  std::optional<HostFileIdentity> targetMadeAgain;

  std::array<std::uint8_t, kReadBufferSize> readBuffer{};
  std::size_t readNext = 0;
  std::size_t readEnd = 0;
  bool endOfText = false;  // the end of the file, or a Ctrl-Z, has been met
  bool lastByteWasTextLf = false;
  bool lfEndsLines = false;  // a host text file, which holds no CR

  // Opened for appending: every write goes to the file's end as it is then (AppendWhole).
  bool append = false;

  std::array<std::uint8_t, kWriteBufferSize> writeBuffer{};
  std::size_t buffered = 0;
  int column = 0;
};

// The files the driver holds open, and the services the statements reach them through: the
// files, and the device-error notification, which tells the device error behind a failed call.
struct TextFileTable {
  TextFileTable(FileServices& fileServices, const DeviceErrorNotification& notification)
      : dos(fileServices), deviceErrors(notification) {}
  TextFileTable(const TextFileTable&) = delete;
  TextFileTable& operator=(const TextFileTable&) = delete;

  FileServices& dos;
  const DeviceErrorNotification& deviceErrors;
  std::array<OpenTextFile, kMostOpenFiles> slots;
};

// Holds INPUTDIR and OUTPUTDIR for the rest of the run, so that no other run uses either
// meanwhile. 70 (a sharing violation) when another run holds either: nothing is held then.
void HoldRunDirectories(TextFileTable& files, std::string_view inputDir, std::string_view outputDir);

// Opens an existing file for reading lines (53 when it does not exist). 55 when the file is one
// the driver already holds open.
[[nodiscard]] TextFile OpenForInput(TextFileTable& files, std::string_view path);

// Opens a file for reading and writing, for appending: each write goes where the file ends when
// it is made, at the first Ctrl-Z within its last 128 bytes, which is written over, or else at its
// true end, so that other programs may append to the file meanwhile. A missing file is created
// empty; the file is never shortened. The column count starts at 0. 55 when the file is one the
// driver already holds open.
[[nodiscard]] TextFile OpenForAppend(TextFileTable& files, std::string_view path);

// Opens for output a new file that is to take the place of the file at target once it is
// complete (CommitReplacement). Before the new file is made, target is opened for writing,
// without being emptied, and closed again, so that a target that may not be written (75), is
// locked (70) or lies in a missing directory (76) is refused while it is whole; a target that
// does not exist is created empty. The new file has no name while it is written, and where
// target is a symbolic link, it takes the place of the file the link leads to. Closing it in any
// other way discards it.
[[nodiscard]] TextFile OpenForReplacement(TextFileTable& files, std::string_view target);

// The target of a file opened for replacement, when the open made it again because it had gone.
[[nodiscard]] std::optional<HostFileIdentity> TargetMadeAgain(TextFileTable& files, TextFile file);

// Decides how the file's lines end, from its bytes up to its first Ctrl-Z: with a CR anywhere they
// are DOS lines (ReadTextLine); with none at all it is a host text file, whose lines each end at
// an LF. The reading then starts again at the file's beginning.
void ChooseLineEnds(TextFileTable& files, TextFile file);

// Every byte of the file as it is now, read from its start to its end; the reading then starts
// again at the file's beginning.
[[nodiscard]] std::string ReadAllBytes(TextFileTable& files, TextFile file);

// Which host file the open file is.
[[nodiscard]] const HostFileIdentity& OpenFileIdentity(TextFileTable& files, TextFile file);

// The DOS handle of the open file, for the services that tell more of it (the journal's).
[[nodiscard]] FileHandle HandleOf(TextFileTable& files, TextFile file);

// True when no byte is left to read or the next byte is a Ctrl-Z, which ends the text.
[[nodiscard]] bool AtEndOfText(TextFileTable& files, TextFile file);

// One line as read: at most the room asked for is kept, and whole is false when there was more.
struct TextLine {
  std::string bytes;
  bool whole = true;
  std::size_t fileBytes = 0;  // the bytes of the file the line took: its line end and NULs too
};

// Reads the next line. A CR ends it, with an LF right behind it; a CR right after an LF kept as
// text is text too. Any other LF is text, unless the file is a host text file, where an LF ends
// the line. A NUL is dropped, and a Ctrl-Z or the end of the file ends the line and the text. The
// line ends are not kept.
[[nodiscard]] TextLine ReadTextLine(TextFileTable& files, TextFile file, std::size_t room);

// Writes the bytes through the file's 512-byte buffer, which goes to the disk whenever it is full
// (61 when the disk takes fewer bytes than the buffer held; a file opened for appending then ends
// as it did before that buffer).
void WriteText(TextFileTable& files, TextFile file, std::string_view text);

// Writes out what is buffered, then appends the text to the file opened for appending in one
// write of its own, so that the file ends with all of it or with none of it: cut back to where
// the text began, with the bytes it wrote over after a Ctrl-Z put back, so that the file is never
// shortened. 61 when the disk takes fewer bytes, 70 when another program holds the file locked.
// The file is given up on a failure, as on any failed write.
void WriteWholeText(TextFileTable& files, TextFile file, std::string_view text);

// What a path names now, against the host file it named before: that file still, another one that
// another program has put in its place, or nothing that can be found (it has been taken away).
enum class PathNames : std::uint8_t { TheFile, AnotherFile, Nothing };
[[nodiscard]] PathNames WhatPathNames(TextFileTable& files, std::string_view path, const HostFileIdentity& identity);

// With synced moves, commits the data written to the file to the disk; otherwise does nothing
// (but for a file opened for replacement, whose data are always committed).
void CommitForMove(TextFileTable& files, TextFile file);

// The number of bytes of value 32 or more written to the file since the last CR (or its open).
[[nodiscard]] int TextColumn(TextFileTable& files, TextFile file);

// The column count after writing the text from the given count: each byte of value 32 or more adds
// one, a CR sets it to 0, any other byte leaves it.
[[nodiscard]] int ColumnAfter(int column, std::string_view text);

// Writes out what is buffered for a file opened for replacement and commits its data to the disk,
// so that putting it in place later (CommitReplacement) takes the rename alone.
void CommitReplacementData(TextFileTable& files, TextFile file);

// Watches the file open for reading for other programs that open it to write, from now on (the
// file services' WatchForWriters); a host that cannot tell, or a failed call, is NotOffered.
[[nodiscard]] WriterWatch WatchForWriters(TextFileTable& files, TextFile file, WriterWait wait);

// Whether another program has opened the watched file for writing since it was watched.
[[nodiscard]] bool WriterOpenedSinceWatched(TextFileTable& files, TextFile file);

// Writes out what is buffered and puts the new file in place of its target, in one step, with the
// target's permission bits, owner and group; its data and its name are on the disk when this
// returns. On any failure the new file is discarded and the target is left as it was.
void CommitReplacement(TextFileTable& files, TextFile file);

// Closes the file, writing out what is buffered for it; a replacement not committed is deleted.
void CloseTextFile(TextFileTable& files, TextFile file);

// Closes every file the driver holds open, as CloseTextFile does, then throws the first failure.
void CloseEveryFile(TextFileTable& files);

// True when the path names a file the driver holds open, whatever the path's spelling.
[[nodiscard]] bool NamesFileHeldOpen(TextFileTable& files, std::string_view path);

// True when the host file is one the driver holds open.
[[nodiscard]] bool IsHeldOpen(const TextFileTable& files, const HostFileIdentity& identity);

// Deletes the ordinary file of the snapshot, taken of the path before the file was copied, by the
// entry that named it then, while that entry still names it unchanged. False when the file has
// changed since or another file has taken its name: nothing is deleted then. 53 when the entry has
// gone (hidden and system files count as gone), 75 when the delete is refused (read-only), 55 when
// the file is one the driver holds open.
[[nodiscard]] bool DeleteCopiedFile(TextFileTable& files, std::string_view path, const FileSnapshot& snapshot);

}  // namespace kovalix
