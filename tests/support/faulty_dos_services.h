#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/forwarding_dos_services.h"

namespace kovalix::testing {

// The services a fault can be put on.
enum class DosCall : std::uint8_t {
  OpenFile,
  CreateFile,
  CreateUniqueFile,
  ReadFile,
  WriteFile,
  SeekFile,
  CommitFile,
  CloseFile,
  DeleteFile,
  ReplaceFile,
  GetFileStamp,
  SetFileStamp,
  GetDeviceOutputStatus,
  IdentifyOpenFile,
  IdentifyPath,
  FindFirst,
  FindNext,
  ReclaimProgramMemory,
  AllocateMemory,
  FreeMemory,
};
inline constexpr std::size_t kDosCallCount = static_cast<std::size_t>(DosCall::FreeMemory) + 1;

enum class Repeat : std::uint8_t { Once, FromThenOn };
enum class AfterDeviceError : std::uint8_t { Fail, Proceed };

// Services that fail chosen calls of the services they wrap, for what a real host cannot do on
// demand: a failing call, a device error, a full disk. Calls are counted per service from 1;
// every call is counted, failed or not.
class FaultyDosServices : public ForwardingDosServices {
 public:
  explicit FaultyDosServices(DosServices& target) : ForwardingDosServices(target), target_(target) {}

  // The nth call of the service fails with error without reaching the wrapped services; with
  // Repeat::FromThenOn every later call does too.
  void FailCall(DosCall call, int nth, DosError error, Repeat repeat = Repeat::Once);
  // The nth call hands the device error to the handler in force (RaiseDeviceError), then fails
  // with FailedOnDeviceError, or with AfterDeviceError::Proceed goes on as if nothing happened.
  void RaiseDeviceErrorOn(DosCall call, int nth, DeviceError error, AfterDeviceError after = AfterDeviceError::Fail);
  // A full disk: once budget bytes have been written, writes store fewer bytes than asked (what
  // is left of the budget, then nothing) and report no error. Optionally only writes to one
  // handle, or to handles of the file a path names, count and are cut.
  void LimitWrittenBytes(std::uint64_t budget);
  void LimitWrittenBytes(std::uint64_t budget, FileHandle handle);
  void LimitWrittenBytes(std::uint64_t budget, std::string path);

  [[nodiscard]] int CallCount(DosCall call) const { return counts_[static_cast<std::size_t>(call)]; }

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override;
  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override;
  DosResult<FileHandle> CreateUniqueFile(std::string_view directory, std::string& createdPath) override;
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override;
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override;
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
  DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override;
  DosStatus FindNext() override;
  std::expected<void, MemoryRefusal> ReclaimProgramMemory(std::uint32_t paragraphs) override;
  std::expected<Segment, MemoryRefusal> AllocateMemory(std::uint16_t paragraphs) override;
  DosStatus FreeMemory(Segment segment) override;

 private:
  struct CallRule {
    DosCall call;
    int nth;
    Repeat repeat;
    DosError error;                     // for a failure
    std::optional<DeviceError> device;  // for a device error
    AfterDeviceError after;
  };
  struct WriteLimit {
    std::uint64_t remaining;
    std::optional<FileHandle> handle;
    std::optional<std::string> path;
  };

  // Counts the call and carries out the rules for it: the error it is to fail with, if any.
  [[nodiscard]] std::optional<DosError> Intercept(DosCall call);
  [[nodiscard]] bool LimitApplies(FileHandle handle);

  DosServices& target_;
  std::array<int, kDosCallCount> counts_{};
  std::vector<CallRule> rules_;
  std::optional<WriteLimit> writeLimit_;
};

}  // namespace kovalix::testing
