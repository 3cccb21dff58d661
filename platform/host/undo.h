#pragma once

// An undo's work on a POSIX host.

#include "platform/dos/undo_services.h"

namespace kovalix {

class HostUndo final : public UndoServices {
 public:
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
};

}  // namespace kovalix
