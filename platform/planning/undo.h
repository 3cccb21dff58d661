#pragma once

// The dry run's undo (--dry-run --undo FILE, and a dry run that finishes a stopped undo): it looks
// at the host as the undo would, and changes nothing there; what it would take out of a master
// file, or how it would finish a stopped undo's change of it, it works out from the file's bytes.
// What it gives back, removes and writes it makes in the dry run's own files too, so that the
// plan's later passes find the tree as the undo leaves it; those changes decide nothing of its own.

#include <set>
#include <string>

#include "platform/dos/file_services.h"
#include "platform/dos/undo_services.h"
#include "platform/host/undo.h"

namespace kovalix {

class PlanningUndo final : public UndoServices {
 public:
  // Over the dry run's files, which the host paths of the journal name as DOS paths do.
  explicit PlanningUndo(FileServices& files) : files_(files) {}

  // As the host has the file, or as the plan has made or removed it.
  [[nodiscard]] std::optional<JournaledFile> Describe(const std::string& path) override;
  [[nodiscard]] std::optional<std::string> ReadWhole(const std::string& path) override;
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
  [[nodiscard]] std::expected<void, std::string> Remove(const std::string& path, const HostFileIdentity&) override;
  [[nodiscard]] std::expected<std::vector<bool>, std::string> TakeOutRecords(
      const std::string& path, const HostFileIdentity& identity, std::span<const RecordToRemove> records,
      const AnnounceChange& announce) override;
  [[nodiscard]] std::expected<void, std::string> FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                              const TailChange& change) override;

 private:
  // The plan's own changes: the file at from copied to a new one placed at to (over what is
  // there), the file at path deleted, the file at path put in place holding bytes.
  void Place(const std::string& from, const std::string& to);
  void Delete(const std::string& path);
  void PutBytes(const std::string& path, std::string_view bytes);

  FileServices& files_;
  HostUndo host_;
  std::set<std::string> removed_;  // the paths of the files the plan has removed
  std::set<std::string> placed_;   // and of those it has put in place
};

}  // namespace kovalix
