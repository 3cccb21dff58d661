// The kovalix program: reads the Linux tool's options, then runs the import, or plans it with
// --dry-run, on the host, with its log and journal.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/dry_run.h"
#include "driver/exit_status.h"
#include "driver/journal_reading.h"
#include "driver/listing_load.h"
#include "driver/run_error.h"
#include "driver/run_import.h"
#include "driver/tool_options.h"
#include "driver/run_log.h"
#include "driver/tool_texts.h"
#include "driver/undo.h"
#include "platform/host/journal.h"
#include "platform/host/run_log.h"
#include "platform/host/services.h"
#include "platform/host/tool_file_clash.h"
#include "platform/host/undo.h"
#include "platform/planning/journal.h"
#include "platform/planning/services.h"

namespace {

int WriteToolText(std::FILE* stream, const std::string& text, int status) {
  std::fwrite(text.data(), 1, text.size(), stream);
  return status;
}

// Where the tool's file at the host path clashes with the files of the run that the command tail
// starts; none when the command line starts no run (the run then touches nothing).
kovalix::ToolFileClash ClashWithTheRun(kovalix::HostFiles& files, const std::string& path, std::string_view commandTail,
                                       const std::optional<std::string>& otherToolFile) {
  const std::string commandText = kovalix::CommandText(commandTail);
  if (commandText.empty()) return kovalix::ToolFileClash::None;
  kovalix::RunArguments arguments;
  try {
    arguments = kovalix::ReadRunArguments(commandText);
  } catch (const kovalix::RunError&) {
    return kovalix::ToolFileClash::None;
  }
  const std::string listing = kovalix::ListingPath(arguments);
  const kovalix::RunFileTexts run{arguments.INPUTDIR, arguments.OUTPUTDIR, listing, arguments.READMASTER};
  std::vector<std::string> others;
  if (otherToolFile) others.push_back(*otherToolFile);
  return kovalix::FindToolFileClash(files, path, run, others);
}

// What the journal at the host path would be among the run's files, in the words of the refusal;
// none when it is none of them.
std::optional<std::string_view> JournalRefusal(kovalix::ToolFileClash clash) {
  switch (clash) {
    case kovalix::ToolFileClash::None: return std::nullopt;
    case kovalix::ToolFileClash::Listing: return "FILES.BBS";
    case kovalix::ToolFileClash::MasterFile: return "the master directory file";
    case kovalix::ToolFileClash::InInputDir: return "in INPUTDIR";
    case kovalix::ToolFileClash::InOutputDir: return "in OUTPUTDIR";
    case kovalix::ToolFileClash::OtherToolFile: return "the log";
  }
  return std::nullopt;
}

// The same for the log, which may stand beside the run's files: only FILES.BBS and the master
// directory file are refused here, a file that the listing names once the listing is loaded.
std::optional<std::string_view> LogRefusal(kovalix::ToolFileClash clash) {
  switch (clash) {
    case kovalix::ToolFileClash::Listing: return "FILES.BBS";
    case kovalix::ToolFileClash::MasterFile: return "the master directory file";
    default: return std::nullopt;
  }
}

// Refuses the log of an undo, with a line on standard error and 2, where it is one of the files
// the undo works on: the journal, or, as a run refuses its log, FILES.BBS or the master directory
// file of the run it takes back. None where there is no log or it is none of them.
std::optional<int> RefusedUndoLog(const kovalix::ToolOptions& options, kovalix::HostFiles& files,
                                  const std::string& journalPath, kovalix::JournalServices& journal) {
  if (!options.logFile) return std::nullopt;
  const std::string& log = *options.logFile;
  const auto refused = [&](std::string_view what) {
    return WriteToolText(stderr, kovalix::LogRefusalText(log, what), kovalix::kUsageErrorStatus);
  };
  const kovalix::HostFileTarget target = kovalix::TargetOfHostPath(log);
  if (target.file && target.file == kovalix::TargetOfHostPath(journalPath).file) return refused("the journal");
  const auto bytes = journal.ReadJournal();
  const auto run = bytes ? kovalix::FilesOfTheRunToTakeBack(*bytes) : std::nullopt;
  if (!run) return std::nullopt;
  const auto what = LogRefusal(kovalix::FindToolFileClash(files, log, {run->inputDir, run->outputDir, run->listing, run->master}, {}));
  if (!what) return std::nullopt;
  return refused(*what);
}

// How durable each move is: synced with --sync.
kovalix::MoveDurability DurabilityOf(const kovalix::ToolOptions& options) {
  return options.sync ? kovalix::MoveDurability::Synced : kovalix::MoveDurability::Ordinary;
}

// The log of --log opened for the run or the undo, or the line that says why it cannot be.
std::expected<kovalix::HostRunLog, std::string> OpenLog(const kovalix::ToolOptions& options,
                                                         kovalix::HostDosServices& host) {
  auto opened = kovalix::HostRunLog::Open(*options.logFile, host.clock, kovalix::WaitLimitsFor(options.wait).briefHold);
  if (!opened) return std::unexpected(kovalix::LogOpenFailureText(*options.logFile, opened.error()));
  return opened;
}

// Why the file at the host path is no journal to read or append to (see NotAJournal), judged by
// its first line; none for a journal, an empty file or none at all (a run makes it). The host's
// words where it cannot be read.
std::optional<std::string> NoJournalThere(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno == ENOENT ? std::nullopt : std::optional<std::string>(std::strerror(errno));
  // A first line is a few hundred bytes; a longer one is judged by its start.
  std::string head(65536, '\0');
  std::size_t read = 0;
  while (read < head.size() && std::string_view(head.data(), read).find('\n') == std::string_view::npos) {
    const ssize_t count = ::read(fd, head.data() + read, head.size() - read);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    read += static_cast<std::size_t>(count);
  }
  ::close(fd);
  head.resize(read);
  return kovalix::NotAJournal(head);
}

constexpr std::string_view kListedFile = "a file that FILES.BBS lists, in INPUTDIR or where its copy goes in OUTPUTDIR";

// --undo FILE: the last run in the journal taken back, or with --dry-run the plan of that.
int Undo(const kovalix::ToolOptions& options, bool dosArguments, std::string arguments) {
  const std::string& path = *options.undoFile;
  if (dosArguments) return WriteToolText(stderr, kovalix::UndoUsageText("takes no DOS arguments: the journal has the run's"), kovalix::kUsageErrorStatus);
  if (options.journalFile || options.keepLines || options.settleSeconds || options.wait) {
    return WriteToolText(stderr, kovalix::UndoUsageText("combines only with --exit-status, --log, --sync and --dry-run"),
                         kovalix::kUsageErrorStatus);
  }
  struct stat status{};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) {
    return WriteToolText(stderr, kovalix::UndoJournalFailureText(path, S_ISREG(status.st_mode) || errno != 0 ? std::strerror(errno) : "not a regular file"),
                         kovalix::kUsageErrorStatus);
  }
  if (const auto notAJournal = NoJournalThere(path)) {
    return WriteToolText(stderr, kovalix::UndoJournalFailureText(path, *notAJournal), kovalix::kUsageErrorStatus);
  }
  kovalix::HostDosServices host;
  if (options.dryRun) {
    kovalix::PlanningDosServices planning(host);
    kovalix::PlanningJournal journal(path, host.files);
    kovalix::HostUndo undo(planning.actions, host.clock, kovalix::WaitLimitsFor(options.wait).briefHold);
    kovalix::RunChoices choices;
    choices.exitStatus = options.exitStatus;
    choices.journal = &journal;
    if (const auto refused = RefusedUndoLog(options, host.files, path, journal)) return *refused;
    kovalix::ImportRun run(planning.Services(), std::move(choices));
    const kovalix::UndoResult result = kovalix::UndoLastRun(run, undo);
    // A journal it cannot read is refused as the undo refuses it.
    if (run.journalFailure) {
      return WriteToolText(stderr, kovalix::UndoJournalFailureText(path, *run.journalFailure), kovalix::kUsageErrorStatus);
    }
    // The dry run takes no lock: it only looked whether another run holds the directories.
    const bool held = planning.actions.DirectoriesHeldByAnotherRun();
    return WriteToolText(stdout,
                         "Plan of an undo from the journal " + path + "; nothing is changed.\n\n" +
                             (held ? kovalix::HeldDirectoriesUndoPlan() : std::string()) + result.plan,
                         held && options.exitStatus ? kovalix::kRunEndedByReportStatus : result.exitStatus);
  }
  auto journal = kovalix::HostJournal::Open(path, host.files, DurabilityOf(options));
  if (!journal) return WriteToolText(stderr, kovalix::UndoJournalFailureText(path, journal.error()), kovalix::kUsageErrorStatus);
  std::optional<kovalix::HostRunLog> log;
  if (const auto refused = RefusedUndoLog(options, host.files, path, *journal)) return *refused;
  if (options.logFile) {
    auto opened = OpenLog(options, host);
    if (!opened) return WriteToolText(stderr, opened.error(), kovalix::kUsageErrorStatus);
    log.emplace(std::move(*opened));
  }
  kovalix::HostUndo undo(kovalix::SystemActions(), host.clock, kovalix::WaitLimitsFor(options.wait).briefHold);
  kovalix::RunChoices choices;
  choices.exitStatus = options.exitStatus;
  choices.log = log ? &*log : nullptr;
  choices.journal = &*journal;
  choices.arguments = std::move(arguments);
  kovalix::ImportRun run(host.Services(), std::move(choices));
  // The log is none of the files the undo works on (refused above otherwise), and the undo loads
  // no listing that could name it: its lines go out as they come.
  kovalix::ReleaseLog(run);
  kovalix::LogRunStart(run);
  const kovalix::UndoResult result = kovalix::UndoLastRun(run, undo);
  kovalix::LogEventText(run, "end: exit status " + std::to_string(result.exitStatus));
  if (run.journalFailure) WriteToolText(stderr, kovalix::JournalWriteFailureText(path, *run.journalFailure), 0);
  if (run.logFailure) WriteToolText(stderr, kovalix::LogWriteFailureText(*options.logFile, *run.logFailure), 0);
  return result.exitStatus;
}

}  // namespace

int main(int argc, char** argv) {
  const auto reading = kovalix::ReadToolOptions(argc, argv);
  if (!reading) return WriteToolText(stderr, kovalix::OptionErrorText(reading.error()), kovalix::kUsageErrorStatus);
  const kovalix::ToolOptions& options = reading->options;
  if (options.help) return WriteToolText(stdout, kovalix::HelpText(), 0);
  if (options.version) return WriteToolText(stdout, kovalix::VersionText(), 0);
  if (options.undoFile) return Undo(options, reading->firstDosArgument < argc, kovalix::BuildCommandTail(argc, argv));
  kovalix::HostDosServices host;
  const kovalix::WaitLimits waits = kovalix::WaitLimitsFor(options.wait);
  // The tail is built from the arguments after the options, as if they were the only ones.
  const int skipped = reading->firstDosArgument - 1;
  const std::string commandTail = kovalix::BuildCommandTail(argc - skipped, argv + skipped);
  // The log is opened, and refused when it is FILES.BBS or the master directory file, before the
  // run touches anything; a dry run does the same, then leaves it alone, as opening it makes no
  // file.
  std::optional<kovalix::HostRunLog> log;
  if (options.logFile) {
    auto opened = OpenLog(options, host);
    if (!opened) return WriteToolText(stderr, opened.error(), kovalix::kUsageErrorStatus);
    const auto refusal = LogRefusal(ClashWithTheRun(host.files, *options.logFile, commandTail, options.journalFile));
    if (refusal) {
      return WriteToolText(stderr, kovalix::LogRefusalText(*options.logFile, *refusal), kovalix::kUsageErrorStatus);
    }
    if (!options.dryRun) log.emplace(std::move(*opened));
  }
  const kovalix::MoveDurability durability = DurabilityOf(options);
  // A journal is refused before the run touches anything when it would be one of the run's files.
  std::optional<kovalix::HostJournal> journal;
  std::optional<kovalix::PlanningJournal> plannedJournal;
  // A dry run refuses it as the run would, and only reads it, for what a run would finish.
  if (options.journalFile) {
    if (const auto refusal =
            JournalRefusal(ClashWithTheRun(host.files, *options.journalFile, commandTail, options.logFile))) {
      return WriteToolText(stderr, kovalix::JournalRefusalText(*options.journalFile, *refusal),
                           kovalix::kUsageErrorStatus);
    }
    if (const auto notAJournal = NoJournalThere(*options.journalFile)) {
      return WriteToolText(stderr, kovalix::JournalOpenFailureText(*options.journalFile, *notAJournal),
                           kovalix::kUsageErrorStatus);
    }
  }
  if (options.journalFile && options.dryRun) plannedJournal.emplace(*options.journalFile, host.files);
  if (options.journalFile && !options.dryRun) {
    auto opened = kovalix::HostJournal::Open(*options.journalFile, host.files, durability);
    if (!opened) {
      return WriteToolText(stderr, kovalix::JournalOpenFailureText(*options.journalFile, opened.error()),
                           kovalix::kUsageErrorStatus);
    }
    journal.emplace(std::move(*opened));
  }
  // What finishes an undo the journal shows stopped: the host's (a dry run plans its own).
  kovalix::HostUndo hostUndo(kovalix::SystemActions(), host.clock, waits.briefHold);
  kovalix::RunChoices choices{.keepLines = options.keepLines,
                              .exitStatus = options.exitStatus,
                              .settleSeconds = options.settleSeconds,
                              .log = log ? &*log : nullptr,
                              .journal = journal          ? static_cast<kovalix::JournalServices*>(&*journal)
                                         : plannedJournal ? &*plannedJournal
                                                          : nullptr,
                              .undo = journal ? &hostUndo : nullptr,
                              .logTarget = options.logFile ? std::optional(kovalix::TargetOfHostPath(*options.logFile))
                                                           : std::nullopt,
                              .findUnlisted = options.dryRun || log,
                              .arguments = kovalix::BuildCommandTail(argc, argv)};
  host.files.SetWaitLimits(waits);
  if (options.dryRun) {
    const kovalix::DryRun dryRun = kovalix::DryRunPlan(host, commandTail, std::move(choices));
    if (dryRun.logRefused) {
      return WriteToolText(stderr, kovalix::LogRefusalText(*options.logFile, kListedFile), dryRun.exitStatus);
    }
    return WriteToolText(stdout, dryRun.plan, dryRun.exitStatus);
  }
  host.files.SetMoveDurability(durability);
  const kovalix::RunResult result = kovalix::RunImport(host.Services(), commandTail, std::move(choices));
  if (result.logRefused) WriteToolText(stderr, kovalix::LogRefusalText(*options.logFile, kListedFile), 0);
  if (result.logFailure) {
    WriteToolText(stderr, kovalix::LogWriteFailureText(*options.logFile, *result.logFailure), 0);
  }
  if (result.journalFailure) {
    WriteToolText(stderr, kovalix::JournalWriteFailureText(*options.journalFile, *result.journalFailure), 0);
  }
  return result.exitStatus;
}
