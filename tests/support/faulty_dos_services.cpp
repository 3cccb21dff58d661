#include "tests/support/faulty_dos_services.h"

#include <algorithm>

#include "platform/device_error.h"

namespace kovalix::testing {

void FaultyDosServices::FailCall(DosCall call, int nth, DosError error, Repeat repeat) {
  rules_.push_back(CallRule{call, nth, repeat, error, std::nullopt, AfterDeviceError::Fail});
}

void FaultyDosServices::RaiseDeviceErrorOn(DosCall call, int nth, DeviceError error, AfterDeviceError after) {
  rules_.push_back(CallRule{call, nth, Repeat::Once, DosError::FailedOnDeviceError, error, after});
}

void FaultyDosServices::LimitWrittenBytes(std::uint64_t budget) { writeLimit_ = WriteLimit{budget, std::nullopt, std::nullopt}; }

void FaultyDosServices::LimitWrittenBytes(std::uint64_t budget, FileHandle handle) {
  writeLimit_ = WriteLimit{budget, handle, std::nullopt};
}

void FaultyDosServices::LimitWrittenBytes(std::uint64_t budget, std::string path) {
  writeLimit_ = WriteLimit{budget, std::nullopt, std::move(path)};
}

std::optional<DosError> FaultyDosServices::Intercept(DosCall call) {
  const int count = ++counts_[static_cast<std::size_t>(call)];
  for (const CallRule& rule : rules_) {
    const bool applies = rule.call == call && (count == rule.nth || (rule.repeat == Repeat::FromThenOn && count > rule.nth));
    if (!applies) continue;
    if (!rule.device) return rule.error;
    const DosError raised = RaiseDeviceError(*rule.device);
    if (rule.after == AfterDeviceError::Fail) return raised;
  }
  return std::nullopt;
}

bool FaultyDosServices::LimitApplies(FileHandle handle) {
  if (!writeLimit_) return false;
  if (writeLimit_->handle) return *writeLimit_->handle == handle;
  if (writeLimit_->path) {
    const auto written = target_.IdentifyOpenFile(handle);
    const auto limited = target_.IdentifyPath(*writeLimit_->path);
    return written && limited && *written == *limited;
  }
  return true;
}

DosResult<FileHandle> FaultyDosServices::OpenFile(std::string_view path, OpenAccess access) {
  if (auto error = Intercept(DosCall::OpenFile)) return std::unexpected(*error);
  return ForwardingDosServices::OpenFile(path, access);
}

DosResult<FileHandle> FaultyDosServices::CreateFile(std::string_view path, std::uint8_t attribute) {
  if (auto error = Intercept(DosCall::CreateFile)) return std::unexpected(*error);
  return ForwardingDosServices::CreateFile(path, attribute);
}

DosResult<FileHandle> FaultyDosServices::CreateUniqueFile(std::string_view directory, std::string& createdPath) {
  if (auto error = Intercept(DosCall::CreateUniqueFile)) return std::unexpected(*error);
  return ForwardingDosServices::CreateUniqueFile(directory, createdPath);
}

DosResult<std::uint16_t> FaultyDosServices::ReadFile(FileHandle handle, std::span<std::uint8_t> buffer) {
  if (auto error = Intercept(DosCall::ReadFile)) return std::unexpected(*error);
  return ForwardingDosServices::ReadFile(handle, buffer);
}

DosResult<std::uint16_t> FaultyDosServices::WriteFile(FileHandle handle, std::span<const std::uint8_t> data) {
  if (auto error = Intercept(DosCall::WriteFile)) return std::unexpected(*error);
  if (!LimitApplies(handle)) return ForwardingDosServices::WriteFile(handle, data);
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), writeLimit_->remaining));
  if (allowed == 0) return std::uint16_t{0};
  auto stored = ForwardingDosServices::WriteFile(handle, data.first(allowed));
  if (stored) writeLimit_->remaining -= *stored;
  return stored;
}

DosResult<std::uint32_t> FaultyDosServices::SeekFile(FileHandle handle, std::int32_t offset, SeekOrigin origin) {
  if (auto error = Intercept(DosCall::SeekFile)) return std::unexpected(*error);
  return ForwardingDosServices::SeekFile(handle, offset, origin);
}

DosStatus FaultyDosServices::CommitFile(FileHandle handle) {
  if (auto error = Intercept(DosCall::CommitFile)) return std::unexpected(*error);
  return ForwardingDosServices::CommitFile(handle);
}

DosStatus FaultyDosServices::CloseFile(FileHandle handle) {
  if (auto error = Intercept(DosCall::CloseFile)) return std::unexpected(*error);
  return ForwardingDosServices::CloseFile(handle);
}

DosStatus FaultyDosServices::DeleteFile(std::string_view path) {
  if (auto error = Intercept(DosCall::DeleteFile)) return std::unexpected(*error);
  return ForwardingDosServices::DeleteFile(path);
}

DosStatus FaultyDosServices::ReplaceFile(std::string_view replacement, std::string_view target) {
  if (auto error = Intercept(DosCall::ReplaceFile)) return std::unexpected(*error);
  return ForwardingDosServices::ReplaceFile(replacement, target);
}

DosResult<DosFileStamp> FaultyDosServices::GetFileStamp(FileHandle handle) {
  if (auto error = Intercept(DosCall::GetFileStamp)) return std::unexpected(*error);
  return ForwardingDosServices::GetFileStamp(handle);
}

DosStatus FaultyDosServices::SetFileStamp(FileHandle handle, DosFileStamp stamp) {
  if (auto error = Intercept(DosCall::SetFileStamp)) return std::unexpected(*error);
  return ForwardingDosServices::SetFileStamp(handle, stamp);
}

DosResult<std::uint16_t> FaultyDosServices::GetDeviceOutputStatus(FileHandle handle) {
  if (auto error = Intercept(DosCall::GetDeviceOutputStatus)) return std::unexpected(*error);
  return ForwardingDosServices::GetDeviceOutputStatus(handle);
}

DosResult<HostFileIdentity> FaultyDosServices::IdentifyOpenFile(FileHandle handle) {
  if (auto error = Intercept(DosCall::IdentifyOpenFile)) return std::unexpected(*error);
  return ForwardingDosServices::IdentifyOpenFile(handle);
}

DosResult<HostFileIdentity> FaultyDosServices::IdentifyPath(std::string_view path) {
  if (auto error = Intercept(DosCall::IdentifyPath)) return std::unexpected(*error);
  return ForwardingDosServices::IdentifyPath(path);
}

DosStatus FaultyDosServices::FindFirst(std::string_view pattern, std::uint8_t attributeMask) {
  if (auto error = Intercept(DosCall::FindFirst)) return std::unexpected(*error);
  return ForwardingDosServices::FindFirst(pattern, attributeMask);
}

DosStatus FaultyDosServices::FindNext() {
  if (auto error = Intercept(DosCall::FindNext)) return std::unexpected(*error);
  return ForwardingDosServices::FindNext();
}

std::expected<void, MemoryRefusal> FaultyDosServices::ReclaimProgramMemory(std::uint32_t paragraphs) {
  if (auto error = Intercept(DosCall::ReclaimProgramMemory)) return std::unexpected(MemoryRefusal{*error, 0});
  return ForwardingDosServices::ReclaimProgramMemory(paragraphs);
}

std::expected<Segment, MemoryRefusal> FaultyDosServices::AllocateMemory(std::uint16_t paragraphs) {
  if (auto error = Intercept(DosCall::AllocateMemory)) return std::unexpected(MemoryRefusal{*error, 0});
  return ForwardingDosServices::AllocateMemory(paragraphs);
}

DosStatus FaultyDosServices::FreeMemory(Segment segment) {
  if (auto error = Intercept(DosCall::FreeMemory)) return std::unexpected(*error);
  return ForwardingDosServices::FreeMemory(segment);
}

}  // namespace kovalix::testing
