/*
 * Passes service calls, arguments unchanged, to one target and returns its results untouched. The
 * only state here is a reference to that target, so file handles, the search in progress and
 * memory are the target's. A derived class's override decides whether the target sees a call at
 * all, and catches only calls made through this object, not those the target makes on itself.
 */
#pragma once

#include "platform/dos_services.h"

namespace kovalix {

// Services that hand every call on to other services. A test derives from it and overrides only
// the calls it wants to fail, as with a storage engine's environment wrapper.
class ForwardingDosServices : public DosServices {
 public:
  // The target must outlive this object. To stack wrappers, pass the inner one as a DosServices&:
  // given a ForwardingDosServices, overload resolution prefers the copy constructor, which would
  // take over the inner one's target and skip its overrides.
  explicit ForwardingDosServices(DosServices& target) : target_(target) {}

  void PrintString(std::string_view text) override { target_.PrintString(text); }
  void WriteConsoleByte(std::uint8_t byte) override { target_.WriteConsoleByte(byte); }
  bool HasDisplay() override { return target_.HasDisplay(); }
  void ClearDisplay() override { target_.ClearDisplay(); }
  void PlaceDisplayCursor(int row, int column) override { target_.PlaceDisplayCursor(row, column); }
  void WriteDisplayText(std::string_view text) override { target_.WriteDisplayText(text); }
  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override { return target_.OpenFile(path, access); }
  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override { return target_.CreateFile(path, attribute); }
  // The target writes straight into the caller's createdPath; an override that fails without
  // forwarding leaves it as it was.
  DosResult<FileHandle> CreateUniqueFile(std::string_view directory, std::string& createdPath) override { return target_.CreateUniqueFile(directory, createdPath); }
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override { return target_.ReadFile(handle, buffer); }
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override { return target_.WriteFile(handle, data); }
  DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override { return target_.SeekFile(handle, offset, origin); }
  DosStatus CommitFile(FileHandle handle) override { return target_.CommitFile(handle); }
  // An override that reports failure without forwarding leaves the handle open in the target.
  DosStatus CloseFile(FileHandle handle) override { return target_.CloseFile(handle); }
  DosStatus DeleteFile(std::string_view path) override { return target_.DeleteFile(path); }
  DosStatus ReplaceFile(std::string_view replacement, std::string_view target) override { return target_.ReplaceFile(replacement, target); }
  DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override { return target_.GetFileStamp(handle); }
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override { return target_.SetFileStamp(handle, stamp); }
  DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) override { return target_.GetDeviceOutputStatus(handle); }
  DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override { return target_.IdentifyOpenFile(handle); }
  DosResult<HostFileIdentity> IdentifyPath(std::string_view path) override { return target_.IdentifyPath(path); }
  void SetTransferArea(TransferArea area) override { target_.SetTransferArea(area); }
  DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override { return target_.FindFirst(pattern, attributeMask); }
  // Takes no arguments, so it goes on from the target's own search: a FindFirst answered by an
  // override alone does not move it.
  DosStatus FindNext() override { return target_.FindNext(); }
  void ReleaseProgramMemory(std::uint32_t paragraphs) override { target_.ReleaseProgramMemory(paragraphs); }
  std::expected<void, MemoryRefusal> ReclaimProgramMemory(std::uint32_t paragraphs) override { return target_.ReclaimProgramMemory(paragraphs); }
  std::expected<Segment, MemoryRefusal> AllocateMemory(std::uint16_t paragraphs) override { return target_.AllocateMemory(paragraphs); }
  DosStatus FreeMemory(Segment segment) override { return target_.FreeMemory(segment); }
  // The span views the target's memory, not a copy. An override of AllocateMemory that makes up
  // segments must also override this and FreeMemory, as the target never gave them out.
  std::span<std::uint8_t> MemoryAt(Segment segment) override { return target_.MemoryAt(segment); }
  ExpandedMemoryReply GetExpandedMemoryVersion() override { return target_.GetExpandedMemoryVersion(); }
  ExpandedMemoryReply GetUnallocatedPageCount() override { return target_.GetUnallocatedPageCount(); }
  ExpandedMemoryReply AllocatePages(std::uint16_t count) override { return target_.AllocatePages(count); }
  ExpandedMemoryReply GetPageFrame() override { return target_.GetPageFrame(); }
  std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) override { return target_.MapPage(physicalPage, logicalPage, handle); }
  std::uint8_t ReleasePages(std::uint16_t handle) override { return target_.ReleasePages(handle); }
  DosDate GetSystemDate() override { return target_.GetSystemDate(); }

 private:
  // Not owned, and fixed at construction. Being private, it is reached from a derived override by
  // a qualified call such as ForwardingDosServices::ReadFile; the unqualified name would call the
  // override again.
  DosServices& target_;
};

}  // namespace kovalix
