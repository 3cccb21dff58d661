/*
 * Gathers the console, file, search, memory, expanded-memory and date calls in one object that
 * callers reach through the DosServices interface. Dos() makes one on its first call with no other
 * services in force, and UseDosServices can put another implementation in its place. File and
 * memory state exist from construction, while the expanded-memory manager is absent until
 * installed. The console and date calls keep no state here and ask the host each time.
 */
#pragma once

#include <memory>

#include "platform/dos_services.h"

namespace kovalix {

// Declared only by name to keep the modules' headers out of this one; the unique_ptr members need
// no more until they are destroyed.
class HostFileSystem;
class ConventionalMemoryPool;
class ExpandedMemorySimulator;

// The DOS services carried out on a POSIX host. Each group of services keeps its state in a
// module of its own; this class only holds them together behind the one interface.
class HostDosServices final : public DosServices {
 public:
  // Changes the whole process: SIGPIPE is ignored and closed standard streams are opened on
  // /dev/null. It must therefore run before the program opens files, or one of them could take a
  // standard stream's number.
  HostDosServices();
  // Defined in the source file, where the three module types are complete, as unique_ptr needs to
  // delete them; defaulting it here would not compile.
  ~HostDosServices() override;
  HostDosServices(const HostDosServices&) = delete;
  HostDosServices& operator=(const HostDosServices&) = delete;

  void PrintString(std::string_view text) override;
  void WriteConsoleByte(std::uint8_t byte) override;
  bool HasDisplay() override;
  void ClearDisplay() override;
  void PlaceDisplayCursor(int row, int column) override;
  void WriteDisplayText(std::string_view text) override;

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override;
  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override;
  DosResult<FileHandle> CreateUniqueFile(std::string_view directory, std::string& createdPath) override;
  // The count has 16 bits, so one call can report at most 65,535 bytes however long the buffer is;
  // larger transfers take several calls.
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override;
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override;
  // The signed offset moves at most 2,147,483,647 bytes forward in one call, while the unsigned
  // position given back reaches 4,294,967,295.
  DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override;
  DosStatus CommitFile(FileHandle handle) override;
  DosStatus CloseFile(FileHandle handle) override;
  DosStatus DeleteFile(std::string_view path) override;
  DosStatus ReplaceFile(std::string_view replacement, std::string_view target) override;
  DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override;
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override;
  DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) override;
  DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override;
  DosResult<HostFileIdentity> IdentifyPath(std::string_view path) override;

  void SetTransferArea(TransferArea area) override;
  DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override;
  DosStatus FindNext() override;

  void ReleaseProgramMemory(std::uint32_t paragraphs) override;
  std::expected<void, MemoryRefusal> ReclaimProgramMemory(std::uint32_t paragraphs) override;
  // A paragraph is 16 bytes, so the largest request, 65,535 paragraphs, is 1,048,560 bytes.
  std::expected<Segment, MemoryRefusal> AllocateMemory(std::uint16_t paragraphs) override;
  DosStatus FreeMemory(Segment segment) override;
  std::span<std::uint8_t> MemoryAt(Segment segment) override;

  ExpandedMemoryReply GetExpandedMemoryVersion() override;
  ExpandedMemoryReply GetUnallocatedPageCount() override;
  ExpandedMemoryReply AllocatePages(std::uint16_t count) override;
  ExpandedMemoryReply GetPageFrame() override;
  std::uint8_t MapPage(std::uint8_t physicalPage, std::uint16_t logicalPage, std::uint16_t handle) override;
  std::uint8_t ReleasePages(std::uint16_t handle) override;

  DosDate GetSystemDate() override;

  // Installs a simulated expanded-memory manager, which the device "EMMXXXX0" then stands for.
  // Only tests do this; the program runs without a manager.
  void InstallExpandedMemoryManager(std::unique_ptr<ExpandedMemorySimulator> manager);
  [[nodiscard]] bool HasExpandedMemoryManager() const { return expanded_ != nullptr; }

 private:
  std::unique_ptr<HostFileSystem> files_;
  std::unique_ptr<ConventionalMemoryPool> memory_;
  // Null until a manager is installed; installing another destroys the one held before.
  std::unique_ptr<ExpandedMemorySimulator> expanded_;
};

}  // namespace kovalix
