// Writes the journal's lines: the version, the run and the event, then its fields, each line in
// one append; the facts about files come from the journal's host.
#include "driver/journal.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <vector>

#include "driver/command_line.h"
#include "driver/journal_reading.h"
#include "driver/listing_lines.h"
#include "driver/listing_load.h"
#include "driver/listing_rewrite.h"
#include "driver/run_error.h"
#include "driver/run_log.h"
#include "driver/shown_bytes.h"

namespace kovalix {
namespace {

constexpr RunError kJournalWriteFailed{RunErrorNumber::DeviceIoError, "journal"};

// One line being made: the fields after the event, each "\tkey=value".
class JournalLine {
 public:
  JournalLine(const ImportRun& run, std::string_view event) {
    text_.append(kJournalFormat).append("\t").append(run.journalRun).append("\t").append(event);
  }

  JournalLine& Text(std::string_view key, std::string_view bytes) {
    Key(key).append(JournalValue(bytes));
    return *this;
  }
  JournalLine& Number(std::string_view key, std::uint64_t value) {
    Key(key).append(std::to_string(value));
    return *this;
  }
  JournalLine& Identity(std::string_view key, const HostFileIdentity& identity) {
    Key(key).append(IdentityText(identity));
    return *this;
  }
  JournalLine& Time(std::string_view key, const HostTime& time) {
    char nanoseconds[12];
    std::snprintf(nanoseconds, sizeof nanoseconds, ".%09lld", static_cast<long long>(time.nanoseconds));
    Key(key).append(std::to_string(time.seconds)).append(nanoseconds);
    return *this;
  }
  JournalLine& Mode(std::string_view key, std::uint32_t mode) {
    char octal[16];
    std::snprintf(octal, sizeof octal, "%o", mode);
    Key(key).append(octal);
    return *this;
  }
  // Each user attribute of the file as a field of its own, "NAME=VALUE".
  JournalLine& Attributes(std::string_view key, const JournaledFile& file) {
    for (const auto& [name, value] : file.userAttributes) Text(key, name + "=" + value);
    return *this;
  }
  // A file the run works on, as the host has it: its path and identity, or "-" when it is not there.
  JournalLine& File(std::string_view key, const std::optional<JournaledFile>& file) {
    if (file) Text(key, file->path);
    if (!file || !file->exists) {
      Key(std::string(key) + "-id").append("-");
      return *this;
    }
    return Identity(std::string(key) + "-id", file->identity);
  }

  [[nodiscard]] std::string Finished() && { return std::move(text_.append("\n")); }

 private:
  std::string& Key(std::string_view key) { return text_.append("\t").append(key).append("="); }

  std::string text_;
};

[[nodiscard]] bool Journaling(const ImportRun& run) { return run.choices.journal != nullptr; }

// Writes the line; a line that does not reach the journal whole stops the run before the step it
// would have told of.
void Write(ImportRun& run, JournalLine&& line, bool announces) {
  const auto appended = run.choices.journal->AppendLine(std::move(line).Finished(), announces);
  if (appended) return;
  run.journalFailure = appended.error();
  run.choices.journal = nullptr;
  throw kJournalWriteFailed;
}

// What stands at the DOS path, as the host has it: its path alone when nothing stands there, none
// when the path leads nowhere.
std::optional<JournaledFile> Described(ImportRun& run, std::string_view path, bool withAttributes = false) {
  auto file = run.choices.journal->DescribeFile(path, withAttributes);
  return file ? std::optional(std::move(*file)) : std::nullopt;
}

// For each line the load read, whether the rewrite keeps it: with --keep-lines by its own rule,
// otherwise only the entries still unplaced, which the DOS rewrite writes again.
std::vector<bool> KeptByRewrite(const ImportRun& run) {
  std::vector<bool> kept;
  kept.reserve(run.heldLines.size());
  if (run.choices.keepLines) {
    for (const LineKeeping& keeping : KeptLines(run.listingBytes, run.heldLines, run.entries)) kept.push_back(keeping.kept);
    return kept;
  }
  for (const HeldLine& line : run.heldLines) {
    kept.push_back(line.row != 0 && !LineLeaves(run.entries.rows[line.row - 1].mark));
  }
  return kept;
}

constexpr std::string_view kRunEndingNames[] = {"complete", "usage-shown", "command-line-refused", "ended-by-report"};

}  // namespace

std::string JournalValue(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  for (const char c : bytes) {
    // A backslash doubled, so that the value reads back as the bytes it shows.
    if (c == '\\') {
      shown += "\\\\";
    } else {
      AppendShownByte(shown, c);
    }
  }
  return shown;
}

void NameJournalRun(ImportRun& run) {
  if (!run.journalRun.empty()) return;
  run.journalRun = std::to_string(run.choices.journal->ProcessId()) + "@" + Iso8601Text(run.dos.clock.GetLocalTime());
}

void JournalUndoStep(ImportRun& run, std::string_view event, std::string_view target, std::size_t row, bool announces) {
  if (!Journaling(run)) return;
  JournalLine line(run, event);
  line.Text("run", target);
  if (row != 0) line.Number("row", row);
  Write(run, std::move(line), announces);
}

void JournalRecordsChange(ImportRun& run, std::string_view target, const HostFileIdentity& master,
                          const TailChange& change, std::size_t records) {
  if (!Journaling(run)) return;
  JournalLine line(run, "take-out-records");
  line.Text("run", target).Identity("master-id", master).Number("records", records).Number("offset", change.offset);
  Write(run, std::move(line.Text("before", change.before).Text("after", change.after)), true);
}

void JournalListingPutBack(ImportRun& run, std::string_view target, std::string_view bytes) {
  if (!Journaling(run)) return;
  Write(run, std::move(JournalLine(run, "put-back-listing").Text("run", target).Text("bytes", bytes)), true);
}

void JournalRunStart(ImportRun& run) {
  if (!Journaling(run)) return;
  NameJournalRun(run);
  const RunArguments& arguments = run.arguments;
  JournalLine line(run, "begin");
  line.Text("arguments", run.choices.arguments)
      .Text("dos-arguments", DosArgumentsText(arguments));
  // What else decides what the run does, for a later run that finishes this one by its rules.
  if (run.choices.keepLines) line.Text("keep-lines", "1");
  if (run.choices.settleSeconds) line.Number("settle", *run.choices.settleSeconds);
  line.File("inputdir", Described(run, arguments.INPUTDIR))
      .File("outputdir", Described(run, arguments.OUTPUTDIR))
      .File("listing", Described(run, ListingPath(arguments)));
  const std::optional<JournaledFile> master = Described(run, arguments.READMASTER);
  line.File("master", master);
  if (master && master->exists) line.Number("master-size", master->size);
  Write(run, std::move(line), true);
}

void JournalCopy(ImportRun& run, std::size_t row, std::string_view source, const FileSnapshot& snapshot,
                 std::string_view destination) {
  if (!Journaling(run)) return;
  std::optional<JournaledFile> facts = Described(run, source, true);
  if (facts && !facts->exists) facts.reset();
  // The file the copy will replace, if any: the run's own lookup says whether one is there.
  const std::optional<JournaledFile> atDestination =
      run.dos.files.IdentifyPath(destination) ? Described(run, destination, true) : std::nullopt;
  const ListingEntry& entry = run.entries.rows[row - 1];
  JournalLine line(run, "copy");
  line.Number("row", row).Text("name", entry.nameField);
  line.Text("found", entry.mark == EntryMark::InOutputDir ? "outputdir" : "inputdir");
  const auto held = std::ranges::find(run.heldLines, row, &HeldLine::row);
  if (held != run.heldLines.end()) {
    line.Number("listing-line", static_cast<std::uint64_t>(held - run.heldLines.begin()) + 1);
    line.Text("line", HeldBytes(run.listingBytes, *held));
  }
  line.Text("source", facts ? facts->path : std::string()).Identity("source-id", snapshot.identity);
  line.Number("size", snapshot.size).Mode("mode", snapshot.mode);
  if (facts) line.Number("owner", facts->owner).Number("group", facts->group).Time("atime", facts->access);
  line.Time("mtime", HostTime{snapshot.dataChangeSeconds, snapshot.dataChangeNanoseconds})
      .Time("ctime", HostTime{snapshot.changeSeconds, snapshot.changeNanoseconds})
      .Identity("source-dir-id", snapshot.directory)
      .Text("source-name", snapshot.hostName);
  if (facts) line.Attributes("xattr", *facts);
  const JournaledFile* replaced = atDestination && atDestination->exists ? &*atDestination : nullptr;
  if (replaced == nullptr) {
    Write(run, std::move(line.Text("replaces", "-")), true);
    return;
  }
  // The file the copy takes the place of is kept beside the journal, for an undo to give back.
  line.Identity("replaces", replaced->identity).Mode("replaced-mode", replaced->mode);
  line.Number("replaced-owner", replaced->owner).Number("replaced-group", replaced->group);
  line.Time("replaced-atime", replaced->access).Time("replaced-mtime", replaced->modification);
  line.Attributes("replaced-xattr", *replaced);
  const auto kept = run.choices.journal->KeepFile(destination, run.journalRun + "." + std::to_string(row));
  if (!kept) {
    run.journalFailure = "cannot keep " + replaced->path + ": " + kept.error();
    run.choices.journal = nullptr;
    throw kJournalWriteFailed;
  }
  Write(run, std::move(line.Text("kept", *kept)), true);
}

void JournalCopied(ImportRun& run, std::size_t row, const HostFileIdentity& copy, std::string_view destination) {
  if (!Journaling(run)) return;
  JournalLine line(run, "copied");
  line.Number("row", row).Identity("copy-id", copy);
  // Its path and its change time as placed: a copy changed in any way since is no longer the run's.
  if (const auto placed = Described(run, destination); placed && placed->exists && placed->identity == copy) {
    line.Text("copy", placed->path).Time("copy-ctime", placed->change);
  }
  Write(run, std::move(line), false);
}

void JournalNotCopied(ImportRun& run, std::size_t row, int copyResult) {
  if (!Journaling(run)) return;
  JournalLine line(run, "not-copied");
  line.Number("row", row);
  Write(run, std::move(line.Text("result", std::to_string(copyResult))), false);
}

void JournalRecord(ImportRun& run, std::size_t row, std::string_view record) {
  if (!Journaling(run)) return;
  const HostFileIdentity& master = OpenFileIdentity(run.files, run.master);
  // The record goes at the file's end as it is then, or over a Ctrl-Z before it.
  JournalLine line(run, "record");
  line.Number("row", row).Identity("master-id", master);
  if (const auto size = run.choices.journal->OpenFileSize(HandleOf(run.files, run.master))) line.Number("master-size", *size);
  Write(run, std::move(line.Text("bytes", record)), true);
}

void JournalRecorded(ImportRun& run, std::size_t row, bool deleteFollows) {
  if (!Journaling(run)) return;
  JournalLine line(run, "recorded");
  line.Number("row", row);
  if (const auto place = run.choices.journal->LastAppend(HandleOf(run.files, run.master))) {
    line.Number("offset", place->offset).Text("over", place->overwritten);
  }
  Write(run, std::move(line), deleteFollows);
}

void JournalSourceDeleted(ImportRun& run, std::size_t row, bool deleted) {
  if (!Journaling(run)) return;
  Write(run, std::move(JournalLine(run, deleted ? "deleted" : "source-kept").Number("row", row)), false);
}

void JournalRewrite(ImportRun& run) {
  if (!Journaling(run)) return;
  JournalLine line(run, "rewrite");
  line.Identity("listing-id", run.listingIdentity).Text("replaced", run.listingBytes).Text("lines", NewListingLines(run));
  const std::vector<bool> kept = KeptByRewrite(run);
  const std::string_view loaded = run.listingBytes;
  for (std::size_t i = 0; i < run.heldLines.size(); ++i) {
    const HeldLine& held = run.heldLines[i];
    if (kept[i] || held.offset >= loaded.size()) continue;
    line.Text("dropped", std::to_string(i + 1) + ":" + std::to_string(held.offset) + ":" +
                             std::string(HeldBytes(loaded, held)));
  }
  Write(run, std::move(line), true);
}

void JournalRewritten(ImportRun& run, bool rewritten) {
  if (!Journaling(run)) return;
  if (!rewritten) {
    Write(run, JournalLine(run, "listing-left"), false);
    return;
  }
  JournalLine line(run, "rewritten");
  if (const auto listing = Described(run, ListingPath(run.arguments)); listing && listing->exists) {
    line.Identity("listing-id", listing->identity).Number("size", listing->size);
  }
  Write(run, std::move(line), false);
}

void JournalFinish(ImportRun& run, std::string_view stopped) {
  if (!Journaling(run)) return;
  Write(run, std::move(JournalLine(run, "finish").Text("run", stopped)), true);
}

void JournalFinished(ImportRun& run, std::string_view stopped, std::size_t entries) {
  if (!Journaling(run)) return;
  Write(run, std::move(JournalLine(run, "finished").Text("run", stopped).Number("entries", entries)), false);
}

void JournalRunEnd(ImportRun& run, RunEnding ending, int exitStatus) {
  if (!Journaling(run) || run.journalRun.empty()) return;
  JournalLine line(run, "end");
  line.Text("ending", kRunEndingNames[static_cast<std::size_t>(ending)]).Number("status", static_cast<unsigned>(exitStatus));
  const auto appended = run.choices.journal->AppendLine(std::move(line).Finished(), false);
  if (!appended) run.journalFailure = appended.error();
}

}  // namespace kovalix
