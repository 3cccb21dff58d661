#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/dos_services.h"
#include "tests/support/forwarding_services.h"

namespace kovalix::testing {

// The calls of the groups a fault can be put on: files, directory search, conventional memory.
#define KOVALIX_FAULTY_GROUPS(CALL, ACTION) \
  KOVALIX_FILE_CALLS(CALL, ACTION)          \
  KOVALIX_SEARCH_CALLS(CALL, ACTION)        \
  KOVALIX_MEMORY_CALLS(CALL, ACTION)

#define KOVALIX_CALL_NAME(Result, Name, Params, Args) Name,
#define KOVALIX_ACTION_NAME(Name, Params, Args) Name,
enum class DosCall : std::uint8_t { KOVALIX_FAULTY_GROUPS(KOVALIX_CALL_NAME, KOVALIX_ACTION_NAME) };
#undef KOVALIX_ACTION_NAME
#undef KOVALIX_CALL_NAME

#define KOVALIX_COUNT_CALL(Result, Name, Params, Args) +1
#define KOVALIX_COUNT_ACTION(Name, Params, Args) +1
inline constexpr std::size_t kDosCallCount = 0 KOVALIX_FAULTY_GROUPS(KOVALIX_COUNT_CALL, KOVALIX_COUNT_ACTION);
#undef KOVALIX_COUNT_ACTION
#undef KOVALIX_COUNT_CALL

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
  [[nodiscard]] int CallCount(DosCall call) const { return counts_[static_cast<std::size_t>(call)]; }

  // Counts the call and carries out its rules: their failure, or else what forward gives.
  template <class Result, class Forward>
  Result Pass(DosCall call, Forward forward) {
    if constexpr (kCanFail<Result>) {
      if (const std::optional<DosError> error = Intercept(call)) return FailureAs(std::type_identity<Result>(), *error);
    } else {
      ++counts_[static_cast<std::size_t>(call)];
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
  std::array<int, kDosCallCount> counts_{};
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

 private:
  struct WriteLimit {
    std::uint64_t remaining;
    std::optional<FileHandle> handle;
    std::optional<std::string> path;
  };
  [[nodiscard]] bool LimitApplies(FileHandle handle);

  std::optional<WriteLimit> limit_;
};

#define KOVALIX_FAULTY_CALL(Result, Name, Params, Args) \
  Result Name Params override { return rules_.Pass<Result>(DosCall::Name, [&] { return target_.Name Args; }); }
#define KOVALIX_FAULTY_ACTION(Name, Params, Args) \
  void Name Params override { rules_.Pass<void>(DosCall::Name, [&] { target_.Name Args; }); }
#define KOVALIX_FAULTY_CLASS(Class, Interface, CALLS)                                               \
  class Class : public Interface {                                                                  \
   public:                                                                                          \
    Class(Interface& target, FaultRules& rules) : target_(target), rules_(rules) {}                 \
    CALLS(KOVALIX_FAULTY_CALL, KOVALIX_FAULTY_ACTION)                                               \
                                                                                                    \
   private:                                                                                         \
    Interface& target_;                                                                             \
    FaultRules& rules_;                                                                             \
  };

KOVALIX_FAULTY_CLASS(FaultyFiles, FileServices, KOVALIX_FILE_CALLS)
KOVALIX_FAULTY_CLASS(FaultySearch, SearchServices, KOVALIX_SEARCH_CALLS)
KOVALIX_FAULTY_CLASS(FaultyMemory, MemoryServices, KOVALIX_MEMORY_CALLS)

#undef KOVALIX_FAULTY_CLASS
#undef KOVALIX_FAULTY_ACTION
#undef KOVALIX_FAULTY_CALL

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
  // is left of the budget, then nothing) and report no error. Optionally only writes to one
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
