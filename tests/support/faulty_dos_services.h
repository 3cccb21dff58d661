#pragma once

// The fault seam: services that fail chosen calls, raise device errors or fill the disk, for what a
// real host cannot do on demand.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/dos/dos_services.h"
#include "tests/support/forwarding_services.h"

namespace kovalix::testing {

// The calls a fault can be put on, named as the methods of their group: files, directory search,
// conventional memory.
enum class DosCall : std::uint8_t {
  // FileServices
  OpenFile,
  OpenCopySource,
  CreateCopyDestination,
  PlaceCopy,
  CreateFile,
  CreateNewFile,
  CreateReplacement,
  ReadFile,
  WriteFile,
  SeekFile,
  AppendWhole,
  CommitDataForMove,
  WatchForWriters,
  WriterOpenedSinceWatched,
  CloseFile,
  TakeFileSnapshot,
  HoldSource,
  DeleteUnchangedFile,
  ReserveSpaceForCopy,
  CopyRestOfFile,
  GetFileStamp,
  SetFileStamp,
  GetDeviceOutputStatus,
  IdentifyOpenFile,
  IdentifyPath,
  LockRunDirectories,
  // SearchServices
  SetTransferArea,
  FindFirst,
  MatchExists,
  FindFile,
  FindNext,
  ListRegularFiles,
  // MemoryServices
  ReleaseProgramMemory,
  ReclaimProgramMemory,
  AllocateMemory,
  FreeMemory,
  MemoryAt,
};

enum class Repeat : std::uint8_t { Once, FromThenOn };
enum class AfterDeviceError : std::uint8_t { Fail, Proceed };

// Whether a call's result can report a failure.
template <class Result>
inline constexpr bool kCanFail = false;
template <class T, class E>
inline constexpr bool kCanFail<std::expected<T, E>> = true;

// The faults put on calls, and the count of every call, from 1 per call. Only calls that can
// report a failure (their result is a DosResult, a DosStatus or a memory refusal) can be failed;
// the others are counted.
class FaultRules {
 public:
  explicit FaultRules(DeviceErrorNotification& deviceErrors) : deviceErrors_(deviceErrors) {}

  void FailCall(DosCall call, int nth, DosError error, Repeat repeat);
  void RaiseDeviceErrorOn(DosCall call, int nth, DeviceError error, AfterDeviceError after);
  [[nodiscard]] int CallCount(DosCall call) const {
    const auto found = counts_.find(call);
    return found == counts_.end() ? 0 : found->second;
  }

  // Counts the call and carries out its rules: their failure, or else what forward gives.
  template <class Forward>
  std::invoke_result_t<Forward> Pass(DosCall call, Forward forward) {
    using Result = std::invoke_result_t<Forward>;
    if constexpr (kCanFail<Result>) {
      if (const std::optional<DosError> error = Intercept(call)) return FailureAs(std::type_identity<Result>(), *error);
    } else {
      ++counts_[call];
    }
    return forward();
  }

 private:
  template <class T, class E>
  [[nodiscard]] static std::expected<T, E> FailureAs(std::type_identity<std::expected<T, E>>, DosError error) {
    if constexpr (std::is_same_v<E, MemoryRefusal>) {
      return std::unexpected(MemoryRefusal{error, 0});
    } else {
      return std::unexpected(error);
    }
  }

  struct CallRule {
    DosCall call;
    int nth;
    Repeat repeat;
    DosError error;                     // for a failure
    std::optional<DeviceError> device;  // for a device error
    AfterDeviceError after;
  };

  // Counts the call and carries out the rules for it: the error it is to fail with, if any.
  [[nodiscard]] std::optional<DosError> Intercept(DosCall call);

  DeviceErrorNotification& deviceErrors_;
  std::map<DosCall, int> counts_;
  std::vector<CallRule> rules_;
};

// Files whose writes store fewer bytes than asked once a budget is used up: a full disk.
class LimitedWrites : public ForwardingFiles {
 public:
  using ForwardingFiles::ForwardingFiles;

  void Limit(std::uint64_t budget, std::optional<FileHandle> handle, std::optional<std::string> path) {
    limit_ = WriteLimit{budget, handle, std::move(path)};
  }
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override;
  DosResult<std::uint16_t> AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) override;
  // The host copies nothing to a file the limit applies to, so that only writes, which it can
  // count, fill it.
  DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) override;

 private:
  struct WriteLimit {
    std::uint64_t remaining;
    std::optional<FileHandle> handle;
    std::optional<std::string> path;
  };
  [[nodiscard]] bool LimitApplies(FileHandle handle);

  std::optional<WriteLimit> limit_;
};

// Each class below is boilerplate that hands every method of its group to the rules, under the
// method's own name in DosCall, and on to target_ unless a rule fails it. A method added to a group
// is added here and to DosCall too.

class FaultyFiles : public FileServices {
 public:
  FaultyFiles(FileServices& target, FaultRules& rules) : target_(target), rules_(rules) {}

  DosResult<FileHandle> OpenFile(std::string_view path, OpenAccess access) override {
    return rules_.Pass(DosCall::OpenFile, [&] { return target_.OpenFile(path, access); });
  }
  DosResult<FileHandle> OpenCopySource(std::string_view path, const FileSnapshot* snapshot) override {
    return rules_.Pass(DosCall::OpenCopySource, [&] { return target_.OpenCopySource(path, snapshot); });
  }
  DosResult<FileHandle> CreateCopyDestination(std::string_view path, FileHandle source) override {
    return rules_.Pass(DosCall::CreateCopyDestination, [&] { return target_.CreateCopyDestination(path, source); });
  }
  DosStatus PlaceCopy(FileHandle destination) override {
    return rules_.Pass(DosCall::PlaceCopy, [&] { return target_.PlaceCopy(destination); });
  }
  DosResult<FileHandle> CreateFile(std::string_view path, std::uint8_t attribute) override {
    return rules_.Pass(DosCall::CreateFile, [&] { return target_.CreateFile(path, attribute); });
  }
  DosResult<FileHandle> CreateNewFile(std::string_view path, std::uint8_t attribute) override {
    return rules_.Pass(DosCall::CreateNewFile, [&] { return target_.CreateNewFile(path, attribute); });
  }
  DosResult<FileHandle> CreateReplacement(std::string_view target) override {
    return rules_.Pass(DosCall::CreateReplacement, [&] { return target_.CreateReplacement(target); });
  }
  DosResult<std::uint16_t> ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) override {
    return rules_.Pass(DosCall::ReadFile, [&] { return target_.ReadFile(handle, buffer); });
  }
  DosResult<std::uint16_t> WriteFile(FileHandle handle, std::span<const std::uint8_t> data) override {
    return rules_.Pass(DosCall::WriteFile, [&] { return target_.WriteFile(handle, data); });
  }
  DosResult<std::uint32_t> SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) override {
    return rules_.Pass(DosCall::SeekFile, [&] { return target_.SeekFile(handle, offset, origin); });
  }
  DosResult<std::uint16_t> AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) override {
    return rules_.Pass(DosCall::AppendWhole, [&] { return target_.AppendWhole(handle, data); });
  }
  DosStatus CommitDataForMove(FileHandle handle) override {
    return rules_.Pass(DosCall::CommitDataForMove, [&] { return target_.CommitDataForMove(handle); });
  }
  DosResult<WriterWatch> WatchForWriters(FileHandle handle, WriterWait wait) override {
    return rules_.Pass(DosCall::WatchForWriters, [&] { return target_.WatchForWriters(handle, wait); });
  }
  DosResult<bool> WriterOpenedSinceWatched(FileHandle handle) override {
    return rules_.Pass(DosCall::WriterOpenedSinceWatched, [&] { return target_.WriterOpenedSinceWatched(handle); });
  }
  DosStatus CloseFile(FileHandle handle) override {
    return rules_.Pass(DosCall::CloseFile, [&] { return target_.CloseFile(handle); });
  }
  DosResult<FileSnapshot> TakeFileSnapshot(std::string_view path) override {
    return rules_.Pass(DosCall::TakeFileSnapshot, [&] { return target_.TakeFileSnapshot(path); });
  }
  SourceHold HoldSource(std::string_view path, const FileSnapshot& snapshot) override {
    return rules_.Pass(DosCall::HoldSource, [&] { return target_.HoldSource(path, snapshot); });
  }
  DosResult<UnchangedDelete> DeleteUnchangedFile(std::string_view path, const FileSnapshot& snapshot) override {
    return rules_.Pass(DosCall::DeleteUnchangedFile, [&] { return target_.DeleteUnchangedFile(path, snapshot); });
  }
  void ReserveSpaceForCopy(FileHandle destination, FileHandle source) override {
    rules_.Pass(DosCall::ReserveSpaceForCopy, [&] { target_.ReserveSpaceForCopy(destination, source); });
  }
  DosResult<std::uint32_t> CopyRestOfFile(FileHandle destination, FileHandle source) override {
    return rules_.Pass(DosCall::CopyRestOfFile, [&] { return target_.CopyRestOfFile(destination, source); });
  }
  DosResult<DosFileStamp> GetFileStamp(FileHandle handle) override {
    return rules_.Pass(DosCall::GetFileStamp, [&] { return target_.GetFileStamp(handle); });
  }
  DosStatus SetFileStamp(FileHandle handle, DosFileStamp stamp) override {
    return rules_.Pass(DosCall::SetFileStamp, [&] { return target_.SetFileStamp(handle, stamp); });
  }
  DosResult<std::uint16_t> GetDeviceOutputStatus(FileHandle handle) override {
    return rules_.Pass(DosCall::GetDeviceOutputStatus, [&] { return target_.GetDeviceOutputStatus(handle); });
  }
  DosResult<HostFileIdentity> IdentifyOpenFile(FileHandle handle) override {
    return rules_.Pass(DosCall::IdentifyOpenFile, [&] { return target_.IdentifyOpenFile(handle); });
  }
  DosResult<HostFileIdentity> IdentifyPath(std::string_view path) override {
    return rules_.Pass(DosCall::IdentifyPath, [&] { return target_.IdentifyPath(path); });
  }
  DosStatus LockRunDirectories(std::string_view inputDir, std::string_view outputDir) override {
    return rules_.Pass(DosCall::LockRunDirectories, [&] { return target_.LockRunDirectories(inputDir, outputDir); });
  }

 private:
  FileServices& target_;
  FaultRules& rules_;
};

class FaultySearch : public SearchServices {
 public:
  FaultySearch(SearchServices& target, FaultRules& rules) : target_(target), rules_(rules) {}

  void SetTransferArea(TransferArea area) override {
    rules_.Pass(DosCall::SetTransferArea, [&] { target_.SetTransferArea(area); });
  }
  DosStatus FindFirst(std::string_view pattern, std::uint8_t attributeMask) override {
    return rules_.Pass(DosCall::FindFirst, [&] { return target_.FindFirst(pattern, attributeMask); });
  }
  DosStatus MatchExists(std::string_view pattern, std::uint8_t attributeMask) override {
    return rules_.Pass(DosCall::MatchExists, [&] { return target_.MatchExists(pattern, attributeMask); });
  }
  // A failure or device error asked for it stands for the find first's, and no snapshot is taken.
  FoundFile FindFile(std::string_view path, std::uint8_t attributeMask) override {
    const DosStatus passed = rules_.Pass(DosCall::FindFile, [] { return DosStatus{}; });
    if (!passed) return {passed, std::unexpected(passed.error())};
    return target_.FindFile(path, attributeMask);
  }
  DosStatus FindNext() override {
    return rules_.Pass(DosCall::FindNext, [&] { return target_.FindNext(); });
  }
  DosResult<std::vector<HostFileName>> ListRegularFiles(std::string_view directory) override {
    return rules_.Pass(DosCall::ListRegularFiles, [&] { return target_.ListRegularFiles(directory); });
  }

 private:
  SearchServices& target_;
  FaultRules& rules_;
};

class FaultyMemory : public MemoryServices {
 public:
  FaultyMemory(MemoryServices& target, FaultRules& rules) : target_(target), rules_(rules) {}

  void ReleaseProgramMemory(std::uint32_t paragraphs) override {
    rules_.Pass(DosCall::ReleaseProgramMemory, [&] { target_.ReleaseProgramMemory(paragraphs); });
  }
  MemoryStatus ReclaimProgramMemory(std::uint32_t paragraphs) override {
    return rules_.Pass(DosCall::ReclaimProgramMemory, [&] { return target_.ReclaimProgramMemory(paragraphs); });
  }
  MemoryGrant AllocateMemory(std::uint16_t paragraphs) override {
    return rules_.Pass(DosCall::AllocateMemory, [&] { return target_.AllocateMemory(paragraphs); });
  }
  DosStatus FreeMemory(Segment segment) override {
    return rules_.Pass(DosCall::FreeMemory, [&] { return target_.FreeMemory(segment); });
  }
  std::span<std::uint8_t> MemoryAt(Segment segment) override {
    return rules_.Pass(DosCall::MemoryAt, [&] { return target_.MemoryAt(segment); });
  }

 private:
  MemoryServices& target_;
  FaultRules& rules_;
};

// Services that fail chosen calls of the services they wrap, for what a real host cannot do on
// demand: a failing call, a device error, a full disk. Calls are counted per service from 1;
// every call is counted, failed or not. The program is handed Services() in place of the
// wrapped bundle; files, search and memory are the faulty groups themselves, for direct calls.
class FaultyDosServices {
 public:
  explicit FaultyDosServices(const DosServices& target);
  FaultyDosServices(const FaultyDosServices&) = delete;
  FaultyDosServices& operator=(const FaultyDosServices&) = delete;

  [[nodiscard]] DosServices Services() {
    return DosServices{target_.console, files, search, memory, target_.expandedMemory, target_.clock,
                       target_.deviceErrors};
  }

  // The nth call of the service fails with error without reaching the wrapped services; with
  // Repeat::FromThenOn every later call does too.
  void FailCall(DosCall call, int nth, DosError error, Repeat repeat = Repeat::Once) {
    rules_.FailCall(call, nth, error, repeat);
  }
  // The nth call hands the device error to the handler in force (the wrapped services'
  // device-error notification), then fails with FailedOnDeviceError, or with
  // AfterDeviceError::Proceed goes on as if nothing happened.
  void RaiseDeviceErrorOn(DosCall call, int nth, DeviceError error, AfterDeviceError after = AfterDeviceError::Fail) {
    rules_.RaiseDeviceErrorOn(call, nth, error, after);
  }
  // A full disk: once budget bytes have been written, writes store fewer bytes than asked (what
  // is left of the budget, then nothing; an append that does not fit stores nothing) and report
  // no error. Optionally only writes to one
  // handle, or to handles of the file a path names, count and are cut.
  void LimitWrittenBytes(std::uint64_t budget) { limited_.Limit(budget, std::nullopt, std::nullopt); }
  void LimitWrittenBytes(std::uint64_t budget, FileHandle handle) { limited_.Limit(budget, handle, std::nullopt); }
  void LimitWrittenBytes(std::uint64_t budget, std::string path) {
    limited_.Limit(budget, std::nullopt, std::move(path));
  }

  [[nodiscard]] int CallCount(DosCall call) const { return rules_.CallCount(call); }

 private:
  DosServices target_;
  FaultRules rules_;
  LimitedWrites limited_;

 public:
  FaultyFiles files;
  FaultySearch search;
  FaultyMemory memory;
};

}  // namespace kovalix::testing
