#pragma once

// An undo's work on a POSIX host, every call that changes a file, or looks at one by its path,
// made through the actions it is given: the host's own, or a dry run's, which plan the same
// undo on files of their own.

#include "platform/dos/bounded_wait.h"
#include "platform/dos/clock_services.h"
#include "platform/dos/undo_services.h"
#include "platform/host/actions.h"

namespace kovalix {

class HostUndo final : public UndoServices {
 public:
  // Another program's lock on the master file is waited for on the clock, up to briefHold.
  HostUndo(HostActions& actions, ClockServices& clock, WaitTime briefHold)
      : actions_(actions), clock_(clock), briefHold_(briefHold) {}

  [[nodiscard]] std::optional<JournaledFile> Describe(const std::string& path) override;
  [[nodiscard]] std::optional<std::string> ReadWhole(const std::string& path) override;
  [[nodiscard]] std::expected<void, std::string> MoveBack(const std::string& from, const std::string& to,
                                                          const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> MoveBackOver(const std::string& from, const std::string& to,
                                                              const HostFileIdentity& over,
                                                              const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> Restore(const std::string& path, const HostFileIdentity& identity,
                                                         const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> RestoreTimes(const std::string& path, const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> Remove(const std::string& path,
                                                        const HostFileIdentity& identity) override;
  [[nodiscard]] std::expected<std::vector<bool>, std::string> TakeOutRecords(
      const std::string& path, const HostFileIdentity& identity, std::span<const RecordToRemove> records,
      const AnnounceChange& announce) override;
  [[nodiscard]] std::expected<void, std::string> FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                              const TailChange& change) override;

 private:
  HostActions& actions_;
  ClockServices& clock_;
  WaitTime briefHold_;
};

}  // namespace kovalix
