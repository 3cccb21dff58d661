// The fault seam's rules: which call fails and how, and the write budget of a disk that fills.
#include "tests/support/faulty_dos_services.h"

#include <algorithm>

namespace kovalix::testing {

void FaultRules::FailCall(DosCall call, int nth, DosError error, Repeat repeat) {
  rules_.push_back(CallRule{call, nth, repeat, error, std::nullopt, AfterDeviceError::Fail});
}

void FaultRules::RaiseDeviceErrorOn(DosCall call, int nth, DeviceError error, AfterDeviceError after) {
  rules_.push_back(CallRule{call, nth, Repeat::Once, DosError::FailedOnDeviceError, error, after});
}

std::optional<DosError> FaultRules::Intercept(DosCall call) {
  const int count = ++counts_[call];
  for (const CallRule& rule : rules_) {
    const bool applies = rule.call == call && (count == rule.nth || (rule.repeat == Repeat::FromThenOn && count > rule.nth));
    if (!applies) continue;
    if (!rule.device) return rule.error;
    const DosError raised = deviceErrors_.Raise(*rule.device);
    if (rule.after == AfterDeviceError::Fail) return raised;
  }
  return std::nullopt;
}

bool LimitedWrites::LimitApplies(FileHandle handle) {
  if (!limit_) return false;
  if (limit_->handle) return *limit_->handle == handle;
  if (limit_->path) {
    const auto written = target_.IdentifyOpenFile(handle);
    const auto limited = target_.IdentifyPath(*limit_->path);
    return written && limited && *written == *limited;
  }
  return true;
}

DosResult<std::uint16_t> LimitedWrites::WriteFile(FileHandle handle, std::span<const std::uint8_t> data) {
  if (!LimitApplies(handle)) return target_.WriteFile(handle, data);
  const std::size_t allowed = static_cast<std::size_t>(std::min<std::uint64_t>(data.size(), limit_->remaining));
  if (allowed == 0) return std::uint16_t{0};
  auto stored = target_.WriteFile(handle, data.first(allowed));
  if (stored) limit_->remaining -= *stored;
  return stored;
}

DosResult<std::uint32_t> LimitedWrites::CopyRestOfFile(FileHandle destination, FileHandle source) {
  if (LimitApplies(destination)) return std::uint32_t{0};
  return target_.CopyRestOfFile(destination, source);
}

// An append is whole or not made: one that the budget cannot take leaves the file as it was, as
// the host's cut-back does, and the disk is full from then on.
DosResult<std::uint16_t> LimitedWrites::AppendWhole(FileHandle handle, std::span<const std::uint8_t> data) {
  if (!LimitApplies(handle)) return target_.AppendWhole(handle, data);
  if (data.size() > limit_->remaining) {
    limit_->remaining = 0;
    return std::uint16_t{0};
  }
  auto stored = target_.AppendWhole(handle, data);
  if (stored) limit_->remaining -= *stored;
  return stored;
}

FaultyDosServices::FaultyDosServices(const DosServices& target)
    : target_(target),
      rules_(target.deviceErrors),
      limited_(target.files),
      files(limited_, rules_),
      search(target.search, rules_),
      memory(target.memory, rules_) {}

}  // namespace kovalix::testing
