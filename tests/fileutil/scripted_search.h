#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/device_error.h"
#include "platform/forwarding_dos_services.h"

namespace kovalix::testing {

// A directory search that answers from a script instead of a host directory: each find first or
// find next raises the scripted device error, if any, then fails with the scripted DOS error or
// writes the scripted match into the transfer area in force, as the platform would.
class ScriptedSearch : public ForwardingDosServices {
 public:
  ScriptedSearch() : ForwardingDosServices(Dos()) { UseDosServices(this); }
  ~ScriptedSearch() override { UseDosServices(nullptr); }
  ScriptedSearch(const ScriptedSearch&) = delete;
  ScriptedSearch& operator=(const ScriptedSearch&) = delete;

  std::optional<DeviceError> deviceError;  // raised during every search
  DosError failure = DosError::None;       // None: the search succeeds
  std::array<std::uint8_t, kTransferAreaSize - kTransferAreaAttribute> match{};
  int searches = 0;

  void SetTransferArea(TransferArea area) override { area_ = area.data(); }
  DosStatus FindFirst(std::string_view, std::uint8_t) override { return Answer(); }
  DosStatus FindNext() override { return Answer(); }

  // The match: attribute, packed time and date, size and the 13-byte name field.
  void SetMatch(std::uint8_t attribute, DosFileStamp stamp, std::uint32_t size, const std::string& nameField) {
    match = {};
    match[0] = attribute;
    PutWord(kTransferAreaTime, stamp.time);
    PutWord(kTransferAreaDate, stamp.date);
    PutWord(kTransferAreaSize32, static_cast<std::uint16_t>(size));
    PutWord(kTransferAreaSize32 + 2, static_cast<std::uint16_t>(size >> 16));
    std::copy_n(nameField.begin(), std::min(nameField.size(), kTransferAreaNameSize),
                match.begin() + (kTransferAreaName - kTransferAreaAttribute));
  }

 private:
  DosStatus Answer() {
    ++searches;
    if (deviceError) (void)RaiseDeviceError(*deviceError);
    if (failure != DosError::None) return std::unexpected(failure);
    if (area_ != nullptr) std::ranges::copy(match, area_ + kTransferAreaAttribute);
    return {};
  }
  void PutWord(std::size_t offset, std::uint16_t value) {
    match[offset - kTransferAreaAttribute] = static_cast<std::uint8_t>(value);
    match[offset - kTransferAreaAttribute + 1] = static_cast<std::uint8_t>(value >> 8);
  }

  std::uint8_t* area_ = nullptr;
};

// A device-error handler that stands for the one in force before a routine runs; it counts the
// device errors that reach it.
inline int outerHandlerCalls = 0;
inline std::uint8_t OuterHandler(std::uint16_t) {
  ++outerHandlerCalls;
  return kDeviceErrorAnswerFail;
}

}  // namespace kovalix::testing
