#pragma once

// The dry run's undo (--dry-run --undo FILE): it looks at the host as the undo would, and changes
// nothing; what it would take out of a master file, or how it would finish a stopped undo's
// change of it, it works out from the file's bytes.

#include <set>
#include <string>

#include "platform/dos/undo_services.h"
#include "platform/host/undo.h"

namespace kovalix {

class PlanningUndo final : public UndoServices {
 public:
  [[nodiscard]] std::optional<JournaledFile> Describe(const std::string& path) override { return host_.Describe(path); }
  [[nodiscard]] std::optional<std::string> ReadWhole(const std::string& path) override { return host_.ReadWhole(path); }
  [[nodiscard]] std::expected<void, std::string> MoveBack(const std::string& from, const std::string& to,
                                                          const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> MoveBackOver(const std::string& from, const std::string& to,
                                                              const HostFileIdentity& over,
                                                              const JournaledFile& as) override;
  [[nodiscard]] std::expected<void, std::string> Restore(const std::string&, const HostFileIdentity&,
                                                         const JournaledFile&) override {
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> RestoreTimes(const std::string&, const JournaledFile&) override {
    return {};
  }
  [[nodiscard]] std::expected<void, std::string> Remove(const std::string& path, const HostFileIdentity&) override {
    removed_.insert(path);
    return {};
  }
  [[nodiscard]] std::expected<std::vector<bool>, std::string> TakeOutRecords(
      const std::string& path, const HostFileIdentity& identity, std::span<const RecordToRemove> records,
      const AnnounceChange& announce) override;
  [[nodiscard]] std::expected<void, std::string> FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                              const TailChange& change) override;

 private:
  HostUndo host_;
  std::set<std::string> removed_;  // the paths of the files the plan has removed
};

}  // namespace kovalix
