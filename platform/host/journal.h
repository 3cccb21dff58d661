#pragma once

// The run's journal on a POSIX host: a file opened for appending, each line one write, synced
// before the step it announces when moves are synced; the host's facts about files come from the
// run's own HostFiles.

#include <expected>
#include <string>

#include "platform/dos/file_services.h"
#include "platform/dos/journal_services.h"
#include "platform/host/files.h"

namespace kovalix {

class HostJournal final : public JournalServices {
 public:
  // Opens the file at the host path for appending, creating it when missing (its permissions
  // those the umask leaves of 0600: the journal holds the bytes of the files it names), and marks
  // this process's run under way on it. Gives the host's words for why it cannot be opened.
  [[nodiscard]] static std::expected<HostJournal, std::string> Open(const std::string& path, HostFiles& files,
                                                                    MoveDurability durability);

  HostJournal(HostJournal&& other) noexcept;
  HostJournal& operator=(HostJournal&&) = delete;
  ~HostJournal() override;

  [[nodiscard]] std::expected<void, std::string> AppendLine(std::string_view lines, bool announces) override;
  // Synced by the run's HostFiles when it places the copy, or by the next append.
  [[nodiscard]] std::expected<void, std::string> AppendLinesBeforeCopy(std::string_view lines) override;
  [[nodiscard]] std::expected<std::string, std::string> ReadJournal() override;
  [[nodiscard]] DosResult<JournaledFile> DescribeFile(std::string_view path, bool withAttributes) override;
  [[nodiscard]] DosResult<JournaledFile> DescribeHeldSource(std::string_view path, const FileSnapshot& snapshot) override;
  [[nodiscard]] DosResult<std::uint64_t> OpenFileSize(FileHandle handle) override;
  [[nodiscard]] DosResult<AppendPlace> LastAppend(FileHandle handle) override;
  // In the directory FILE.kept beside the journal, made for its owner alone when missing.
  [[nodiscard]] std::expected<std::string, std::string> KeepFile(std::string_view path, std::string_view name) override;
  [[nodiscard]] std::uint32_t ProcessId() override;
  // By the marks of platform/host/run_marks.h: the journal marks this process's run as it opens.
  [[nodiscard]] bool RunIsUnderWay(std::uint32_t processId) override;

 private:
  HostJournal(int descriptor, std::string path, HostFiles& files, MoveDurability durability)
      : descriptor_(descriptor), path_(std::move(path)), files_(files), durability_(durability) {}

  int descriptor_;
  std::string path_;
  HostFiles& files_;
  MoveDurability durability_;
};

}  // namespace kovalix
