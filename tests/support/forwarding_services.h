/*
 * Lets a test step between the program and its services without writing out a whole group. A
 * forwarding object holds a reference to another implementation and passes calls to it by virtual
 * dispatch, so forwarders can be stacked. The With functions then build a new bundle in which one
 * group is the test's own and the others are those of the bundle given. Nothing here owns a
 * service, so targets and replacements must outlive the objects and bundles that refer to them.
 */
#pragma once

// Services that hand every call of their group on to other services of the same group, for tests
// to derive from, and the bundle with one group swapped for a test's own.

#include <chrono>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/dos/dos_services.h"

namespace kovalix::testing {

// Each class below is boilerplate that forwards every method of its group to target_, unchanged.
// A test derives from one and overrides only the calls it changes; a method added to a group is
// added here too, forwarded the same way.

class ForwardingConsole : public ConsoleServices {
 public:
  explicit ForwardingConsole(ConsoleServices& target) : target_(target) {}

  void PrintString(std::string_view text) override { target_.PrintString(text); }
  void WriteConsoleByte(std::uint8_t byte) override { target_.WriteConsoleByte(byte); }
  void ClearDisplay() override { target_.ClearDisplay(); }
  void PlaceDisplayCursor(int row, int column) override { target_.PlaceDisplayCursor(row, column); }
  void WriteDisplayText(std::string_view text) override { target_.WriteDisplayText(text); }

 protected:
  // Protected so that an override can do its own work and still reach the real call. Being a
  // reference, it cannot be pointed at another target later.
  ConsoleServices& target_;
};

// Keeps no table of handles: a handle obtained here is the target's own and means the same when
// used on the target directly. An override sees only calls made through this object, not those the
// target makes to itself while carrying out another call.
class ForwardingFiles : public FileServices {
 public:
  explicit ForwardingFiles(FileServices& target) : target_(target) {}

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    return target_.OpenFile(path, access);
  }
  // The snapshot pointer is passed on as it is, null included, and is not read here.
  DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) override {
    return target_.OpenCopySource(path, snapshot);
  }
  DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) override {
    return target_.CreateCopyDestination(path, source);
  }
  DosStatus PlaceCopy(FileHandle destination) override { return target_.PlaceCopy(destination); }
  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override {
    return target_.CreateFile(path, attribute);
  }
  DosResult<FileHandle> CreateNewFile(std::string_view path, std::uint8_t attribute) override {
    return target_.CreateNewFile(path, attribute);
  }
  // The parameter target is the path to replace; target_, with the underscore, is the service.
  // Only the underscore tells them apart.
  DosResult<FileHandle> CreateReplacement(std::string_view target) override {
    return target_.CreateReplacement(target);
  }
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override {
    return target_.ReadFile(handle, buffer);
  }
  // A count smaller than data.size() goes back to the caller as it came, with no second attempt
  // here, so an override can imitate a full disk by returning a short count.
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override {
    return target_.WriteFile(handle, data);
  }
  DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override {
    return target_.SeekFile(handle, offset, origin);
  }
  // Goes straight to the target and not through WriteFile above, so a test that counts or limits
  // written bytes by overriding WriteFile does not see these. It must override this method too.
  DosResult<std::uint16_t> AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) override {
    return target_.AppendWhole(handle, data);
  }
  DosStatus CommitDataForMove(FileHandle handle) override { return target_.CommitDataForMove(handle); }
  DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) override {
    return target_.WatchForWriters(handle, wait);
  }
  DosResult<bool> WriterOpenedSinceWatched(FileHandle handle) override { return target_.WriterOpenedSinceWatched(handle); }
  DosStatus CloseFile(FileHandle handle) override { return target_.CloseFile(handle); }
  DosResult<FileSnapshot> TakeFileSnapshot(std::string_view path) override { return target_.TakeFileSnapshot(path); }
  // The hold is returned directly from the call, so the forwarder keeps no part of it and the
  // caller alone decides how long it lives.
  SourceHold HoldSource(std::string_view path, const FileSnapshot& snapshot) override {
    return target_.HoldSource(path, snapshot);
  }
  DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path, const FileSnapshot& snapshot) override {
    return target_.DeleteUnchangedFile(path, snapshot);
  }
  // Has no result, so an override has no way to report a failure to the caller from here.
  void ReserveSpaceForCopy(FileHandle destination, FileHandle source) override {
    target_.ReserveSpaceForCopy(destination, source);
  }
  // Moves data without passing through ReadFile or WriteFile of this object, so faults placed on
  // those two leave a copy made this way untouched.
  DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) override {
    return target_.CopyRestOfFile(destination, source);
  }
  DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override { return target_.GetFileStamp(handle); }
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override { return target_.SetFileStamp(handle, stamp); }
  DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) override {
    return target_.GetDeviceOutputStatus(handle);
  }
  DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override { return target_.IdentifyOpenFile(handle); }
  DosResult<HostFileIdentity> IdentifyPath(std::string_view path) override { return target_.IdentifyPath(path); }
  DosStatus LockRunDirectories(std::string_view inputDir, std::string_view outputDir) override {
    return target_.LockRunDirectories(inputDir, outputDir);
  }

 protected:
  FileServices& target_;
};

// Blocks belong to the target: a segment granted through this object can be freed or viewed on the
// target itself, and the other way round.
class ForwardingMemory : public MemoryServices {
 public:
  explicit ForwardingMemory(MemoryServices& target) : target_(target) {}

  void ReleaseProgramMemory(std::uint32_t paragraphs) override { target_.ReleaseProgramMemory(paragraphs); }
  MemoryStatus ReclaimProgramMemory(std::uint32_t paragraphs) override {
    return target_.ReclaimProgramMemory(paragraphs);
  }
  MemoryGrant AllocateMemory(std::uint16_t paragraphs) override { return target_.AllocateMemory(paragraphs); }
  DosStatus FreeMemory(Segment segment) override { return target_.FreeMemory(segment); }
  // The span is a view of the target's memory. Bytes read or written through it afterwards pass no
  // method here, so an override can change which span is given but cannot watch its use.
  std::span<std::uint8_t> MemoryAt(Segment segment) override { return target_.MemoryAt(segment); }

 protected:
  MemoryServices& target_;
};

class ForwardingExpandedMemory : public ExpandedMemoryServices {
 public:
  explicit ForwardingExpandedMemory(ExpandedMemoryServices& target) : target_(target) {}

  bool Installed() override { return target_.Installed(); }
  ExpandedMemoryReply GetExpandedMemoryVersion() override { return target_.GetExpandedMemoryVersion(); }
  ExpandedMemoryReply GetUnallocatedPageCount() override { return target_.GetUnallocatedPageCount(); }
  ExpandedMemoryReply AllocatePages(std::uint16_t count) override { return target_.AllocatePages(count); }
  ExpandedMemoryReply GetPageFrame() override { return target_.GetPageFrame(); }
  // The status byte is handed back uninterpreted, so an override that fails this call must return
  // a code its caller knows.
  std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) override {
    return target_.MapPage(physicalPage, logicalPage, handle);
  }
  std::uint8_t ReleasePages(std::uint16_t handle) override { return target_.ReleasePages(handle); }
  std::span<std::uint8_t> PageFrameAt(Segment segment) override { return target_.PageFrameAt(segment); }

 protected:
  ExpandedMemoryServices& target_;
};

// The time calls are forwarded separately, so a test that fakes one must keep the others in step.
// If Pause is overridden to return at once, SteadyTime still gives the target's time, and a loop
// waiting for a deadline goes round many more times.
class ForwardingClock : public ClockServices {
 public:
  explicit ForwardingClock(ClockServices& target) : target_(target) {}

  DosDate GetSystemDate() override { return target_.GetSystemDate(); }
  // Qualified so that the type is the one in kovalix even where kovalix::testing has a LocalTime
  // of its own.
  kovalix::LocalTime GetLocalTime() override { return target_.GetLocalTime(); }
  HostMoment Now() override { return target_.Now(); }
  std::chrono::nanoseconds SteadyTime() override { return target_.SteadyTime(); }
  void Pause(std::chrono::nanoseconds length) override { target_.Pause(length); }

 protected:
  ClockServices& target_;
};

// The services with one group put in place of theirs.
[[nodiscard]] inline DosServices WithConsole(const DosServices& services, ConsoleServices& console) {
  // The bundle is filled by position: console, files, search, memory, expandedMemory, clock,
  // deviceErrors. A group added to DosServices has to be added at the same place in each of these
  // functions.
  return DosServices{console,        services.files,  services.search, services.memory, services.expandedMemory,
                     services.clock, services.deviceErrors};
}
// Calls can be nested to swap several groups: WithClock(WithFiles(services, files), clock)
// replaces both. The inner bundle may be a temporary, since the outer one refers to the groups and
// not to it.
[[nodiscard]] inline DosServices WithFiles(const DosServices& services, FileServices& files) {
  return DosServices{services.console, files,          services.search, services.memory, services.expandedMemory,
                     services.clock,   services.deviceErrors};
}
[[nodiscard]] inline DosServices WithMemory(const DosServices& services, MemoryServices& memory) {
  return DosServices{services.console, services.files, services.search, memory, services.expandedMemory,
                     services.clock,   services.deviceErrors};
}

[[nodiscard]] inline DosServices WithClock(const DosServices& services, ClockServices& clock) {
  return DosServices{services.console, services.files, services.search,     services.memory,
                     services.expandedMemory, clock,   services.deviceErrors};
}

}  // namespace kovalix::testing
