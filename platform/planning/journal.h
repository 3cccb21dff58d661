#pragma once

// The dry run's journal: it reads what the journal holds, so that the plan shows what a run would
// finish of a stopped one, looks at the host's files as the run's journal does, and writes nothing.

#include <string>

#include "platform/dos/journal_services.h"
#include "platform/host/files.h"

namespace kovalix {

class PlanningJournal final : public JournalServices {
 public:
  // The journal at the host path, which may not be there yet (it then holds nothing), and the
  // host's files, which describe the files it names.
  PlanningJournal(std::string path, HostFiles& files) : path_(std::move(path)), files_(files) {}

  // Takes the line and writes it nowhere.
  [[nodiscard]] std::expected<void, std::string> AppendLine(std::string_view, bool) override { return {}; }
  [[nodiscard]] std::expected<void, std::string> AppendLinesBeforeCopy(std::string_view) override { return {}; }
  [[nodiscard]] std::expected<std::string, std::string> ReadJournal() override;
  // As the host has the file: what a stopped run's lines name is checked against it.
  [[nodiscard]] DosResult<JournaledFile> DescribeFile(std::string_view path, bool withAttributes) override {
    return files_.DescribeFile(path, withAttributes);
  }
  // A plan's lines go nowhere, so they need no facts of a source.
  [[nodiscard]] DosResult<JournaledFile> DescribeHeldSource(std::string_view, const FileSnapshot&) override {
    return std::unexpected(DosError::FileNotFound);
  }
  [[nodiscard]] DosResult<std::uint64_t> OpenFileSize(FileHandle) override {
    return std::unexpected(DosError::InvalidFunction);
  }
  [[nodiscard]] DosResult<AppendPlace> LastAppend(FileHandle) override {
    return std::unexpected(DosError::InvalidFunction);
  }
  // A plan keeps nothing.
  [[nodiscard]] std::expected<std::string, std::string> KeepFile(std::string_view, std::string_view name) override {
    return path_ + ".kept/" + std::string(name);
  }
  [[nodiscard]] std::uint32_t ProcessId() override;
  // As the host's journal tells it, on a descriptor of its own.
  [[nodiscard]] bool RunIsUnderWay(std::uint32_t processId) override;

 private:
  std::string path_;
  HostFiles& files_;
};

}  // namespace kovalix
