// Writes the journal's lines: the version, the run and the event, then its fields, built in place
// at the end of the lines not yet written. A line that announces a step is appended at once, with
// the lines held for it (those telling of steps done since the last); the facts about files come
// from the journal's host.
#include "driver/journal.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "driver/command_line.h"
#include "driver/journal_reading.h"
#include "driver/listing_lines.h"
#include "driver/listing_load.h"
#include "driver/listing_rewrite.h"
#include "driver/master_record.h"
#include "driver/run_error.h"
#include "driver/run_log.h"
#include "driver/shown_bytes.h"

namespace kovalix {
namespace {

constexpr RunError kJournalWriteFailed{RunErrorNumber::DeviceIoError, "journal"};

void AppendNumber(std::string& text, std::uint64_t value) {
  char digits[20];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

// A journal value's bytes, escaped as JournalValue shows them, appended to text: the bytes shown
// as they are go in runs.
void AppendValue(std::string& text, std::string_view bytes) {
  std::size_t plain = 0;
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char c = bytes[at];
    if (c >= 0x20 && c < 0x7F && c != '\\') continue;
    text.append(bytes.substr(plain, at - plain));
    plain = at + 1;
    // A backslash doubled, so that the value reads back as the bytes it shows.
    if (c == '\\') {
      text += "\\\\";
    } else {
      AppendShownByte(text, c);
    }
  }
  text.append(bytes.substr(plain));
}

[[nodiscard]] bool Journaling(const ImportRun& run) { return run.choices.journal != nullptr; }

// The journal's failure to take the lines: the run stops before the step they would have told of.
[[noreturn]] void StopForTheJournal(ImportRun& run, std::string failure) {
  run.journalFailure = std::move(failure);
  run.choices.journal = nullptr;
  throw kJournalWriteFailed;
}

// One line being made, in place at the end of the run's lines not yet written: the version, the
// run and the event, then a "\tkey=value" for each field. Once made, it is written at once with
// the lines before it, or held until the next line that is.
class JournalLine {
 public:
  JournalLine(ImportRun& run, std::string_view event) : run_(run), text_(run.journalLines) {
    text_.append(kJournalFormat).append(1, '\t').append(run.journalRun).append(1, '\t').append(event);
  }

  JournalLine& Text(std::string_view key, std::string_view bytes) {
    AppendValue(Key(key), bytes);
    return *this;
  }
  JournalLine& Number(std::string_view key, std::uint64_t value) {
    AppendNumber(Key(key), value);
    return *this;
  }
  JournalLine& Identity(std::string_view key, const HostFileIdentity& identity) {
    AppendIdentity(Key(key), identity);
    return *this;
  }
  JournalLine& Time(std::string_view key, const HostTime& time) {
    Key(key);
    if (time.seconds < 0) text_ += '-';
    AppendNumber(text_, static_cast<std::uint64_t>(time.seconds < 0 ? -time.seconds : time.seconds));
    char nanoseconds[10] = {'.', '0', '0', '0', '0', '0', '0', '0', '0', '0'};
    for (auto [rest, at] = std::pair{static_cast<std::uint64_t>(time.nanoseconds), 9}; rest != 0 && at > 0; rest /= 10, --at) {
      nanoseconds[at] = static_cast<char>('0' + rest % 10);
    }
    text_.append(nanoseconds, sizeof nanoseconds);
    return *this;
  }
  JournalLine& Mode(std::string_view key, std::uint32_t mode) {
    char octal[12];
    Key(key).append(octal, std::to_chars(octal, octal + sizeof octal, mode, 8).ptr);
    return *this;
  }
  // Each user attribute of the file as a field of its own, "NAME=VALUE".
  JournalLine& Attributes(std::string_view key, const JournaledFile& file) {
    for (const auto& [name, value] : file.userAttributes) {
      AppendValue(Key(key), name);
      text_ += '=';
      AppendValue(text_, value);
    }
    return *this;
  }
  // A file the run works on, as the host has it: its path and identity, or "-" when it is not there.
  JournalLine& File(std::string_view key, const std::optional<JournaledFile>& file) {
    if (file) Text(key, file->path);
    if (!file || !file->exists) {
      Key(key, "-id") += '-';
      return *this;
    }
    AppendIdentity(Key(key, "-id"), file->identity);
    return *this;
  }

  // Writes the run's lines not yet written, this one last, in one append: the lines held for it
  // go with the line that announces the next step. A line that announces goes to the journal
  // before its step is taken (with --sync, to the disk); one that does not reach it whole stops
  // the run before that step.
  void Write(bool announces) && { std::move(*this).WriteAnnouncing(announces ? Announcing::Step : Announcing::Nothing); }
  // The same where this line announces a copy: with --sync the lines are on the disk before the
  // copy takes its name.
  void WriteBeforeCopy() && { std::move(*this).WriteAnnouncing(Announcing::Copy); }
  // The same, for the run's last line: the host's words where the lines were not written whole.
  [[nodiscard]] std::expected<void, std::string> Append() && { return std::move(*this).Sent(Announcing::Nothing); }
  // Keeps the line, which tells of a step done, for the next write: no step is taken before a line
  // announces it, and that line carries this one.
  void Hold() && { text_ += '\n'; }

 private:
  // What the last of the lines written announces, which says when they must be on the disk with
  // --sync: nothing, a step taken next, or a copy (before it takes its name).
  enum class Announcing : std::uint8_t { Nothing, Step, Copy };

  void WriteAnnouncing(Announcing announcing) && {
    if (auto appended = std::move(*this).Sent(announcing); !appended) StopForTheJournal(run_, std::move(appended.error()));
  }
  [[nodiscard]] std::expected<void, std::string> Sent(Announcing announcing) && {
    text_ += '\n';
    JournalServices& journal = *run_.choices.journal;
    auto appended = announcing == Announcing::Copy ? journal.AppendLinesBeforeCopy(text_)
                                                   : journal.AppendLine(text_, announcing == Announcing::Step);
    text_.clear();
    return appended;
  }

  std::string& Key(std::string_view key, std::string_view suffix = {}) {
    return text_.append(1, '\t').append(key).append(suffix).append(1, '=');
  }

  ImportRun& run_;
  std::string& text_;
};

// "record", the entry's record for the master directory file open now: the file's identity and
// size (the record goes at its end as it is then, or over a Ctrl-Z before it) and the bytes.
JournalLine RecordLine(ImportRun& run, std::size_t row, std::string_view record) {
  JournalLine line(run, "record");
  line.Number("row", row).Identity("master-id", OpenFileIdentity(run.files, run.master));
  if (const auto size = run.choices.journal->OpenFileSize(HandleOf(run.files, run.master))) line.Number("master-size", *size);
  line.Text("bytes", record);
  return line;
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

void AppendIdentity(std::string& text, const HostFileIdentity& identity) {
  AppendNumber(text, identity.device);
  text += ':';
  AppendNumber(text, identity.inode);
}

std::string JournalValue(std::string_view bytes) {
  std::string shown;
  shown.reserve(bytes.size());
  AppendValue(shown, bytes);
  return shown;
}

bool JournaledRunUnderWay(const ImportRun& run, std::string_view journaled) {
  const std::optional<std::uint32_t> process = JournalRunProcess(journaled);
  return run.choices.journal != nullptr && process && run.choices.journal->RunIsUnderWay(*process);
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
  std::move(line).Write(announces);
}

void JournalRecordsChange(ImportRun& run, std::string_view target, const HostFileIdentity& master,
                          const TailChange& change, std::size_t records) {
  if (!Journaling(run)) return;
  JournalLine line(run, "take-out-records");
  line.Text("run", target).Identity("master-id", master).Number("records", records).Number("offset", change.offset);
  std::move(line.Text("before", change.before).Text("after", change.after)).Write(true);
}

void JournalListingPutBack(ImportRun& run, std::string_view target, std::string_view bytes) {
  if (!Journaling(run)) return;
  std::move(JournalLine(run, "put-back-listing").Text("run", target).Text("bytes", bytes)).Write(true);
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
  std::move(line).Write(true);
}

AnnouncedMove JournalCopy(ImportRun& run, std::size_t row, std::string_view source, const FileSnapshot& snapshot,
                          std::string_view destination, std::size_t descriptionWidth) {
  if (!Journaling(run)) return {};
  auto described = run.choices.journal->DescribeHeldSource(source, snapshot);
  std::optional<JournaledFile> facts;
  if (described && described->exists) facts = std::move(*described);
  // The file the copy will replace, if any: the run's own lookup says whether one is there.
  const std::optional<JournaledFile> atDestination =
      run.dos.files.IdentifyPath(destination) ? Described(run, destination, true) : std::nullopt;
  const ListingEntry& entry = run.entries.rows[row - 1];
  JournalLine line(run, "copy");
  line.Number("row", row).Text("name", entry.nameField);
  line.Text("found", entry.mark == EntryMark::InOutputDir ? "outputdir" : "inputdir");
  // Each row before it has a line of its own, so its line is not among the first row - 1.
  const auto held = std::ranges::find(run.heldLines.begin() + std::min(row - 1, run.heldLines.size()),
                                      run.heldLines.end(), row, &HeldLine::row);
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
  // Only an ordinary file is replaced: what else stands there (a directory, a pipe) no copy replaces.
  const JournaledFile* replaced =
      atDestination && atDestination->exists && S_ISREG(atDestination->mode) ? &*atDestination : nullptr;
  if (replaced == nullptr) {
    line.Text("replaces", "-");
  } else {
    // The file the copy takes the place of is kept beside the journal, for an undo to give back.
    line.Identity("replaces", replaced->identity).Mode("replaced-mode", replaced->mode);
    line.Number("replaced-owner", replaced->owner).Number("replaced-group", replaced->group);
    line.Time("replaced-atime", replaced->access).Time("replaced-mtime", replaced->modification);
    line.Attributes("replaced-xattr", *replaced);
    const auto kept = run.choices.journal->KeepFile(destination, run.journalRun + "." + std::to_string(row));
    if (!kept) StopForTheJournal(run, "cannot keep " + replaced->path + ": " + kept.error());
    line.Text("kept", *kept);
  }
  std::move(line).Hold();
  AnnouncedMove announced{
      .record = MasterRecordText(run.files, run.master, run.arguments, descriptionWidth, run.dos.clock, entry, snapshot.size),
      .master = OpenFileIdentity(run.files, run.master),
      .replaces = replaced != nullptr};
  RecordLine(run, row, announced.record).WriteBeforeCopy();
  return announced;
}

void JournalCopied(ImportRun& run, std::size_t row, const HostFileIdentity& copy, std::string_view destination,
                   const AnnouncedMove& announced) {
  if (!Journaling(run)) return;
  JournalLine line(run, "copied");
  line.Number("row", row).Identity("copy-id", copy);
  // Its path and its change time as placed: a copy changed in any way since is no longer the run's.
  if (const auto placed = Described(run, destination); placed && placed->exists && placed->identity == copy) {
    line.Text("copy", placed->path).Time("copy-ctime", placed->change);
  }
  // Only this line tells a copy from the file it replaced: it is on the disk before the record.
  // Another copy is known by its bytes, and its line goes with "recorded".
  if (announced.replaces) {
    std::move(line).Write(true);
  } else {
    std::move(line).Hold();
  }
}

void JournalNotCopied(ImportRun& run, std::size_t row, int copyResult) {
  if (!Journaling(run)) return;
  JournalLine line(run, "not-copied");
  line.Number("row", row).Text("result", std::to_string(copyResult));
  std::move(line).Hold();
}

void JournalRecord(ImportRun& run, std::size_t row, std::string_view record, const AnnouncedMove& announced) {
  if (!Journaling(run)) return;
  if (record == announced.record && OpenFileIdentity(run.files, run.master) == announced.master) return;
  RecordLine(run, row, record).Write(true);
}

void JournalRecorded(ImportRun& run, std::size_t row, bool deleteFollows) {
  if (!Journaling(run)) return;
  JournalLine line(run, "recorded");
  line.Number("row", row);
  if (const auto place = run.choices.journal->LastAppend(HandleOf(run.files, run.master))) {
    line.Number("offset", place->offset).Text("over", place->overwritten);
  }
  if (deleteFollows) {
    std::move(line).Write(false);
  } else {
    std::move(line).Hold();
  }
}

void JournalSourceDeleted(ImportRun& run, std::size_t row, bool deleted) {
  if (!Journaling(run)) return;
  std::move(JournalLine(run, deleted ? "deleted" : "source-kept").Number("row", row)).Hold();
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
  std::move(line).Write(true);
}

void JournalRewritten(ImportRun& run, bool rewritten) {
  if (!Journaling(run)) return;
  if (!rewritten) {
    JournalLine(run, "listing-left").Write(false);
    return;
  }
  JournalLine line(run, "rewritten");
  if (const auto listing = Described(run, ListingPath(run.arguments)); listing && listing->exists) {
    line.Identity("listing-id", listing->identity).Number("size", listing->size);
  }
  std::move(line).Write(false);
}

void JournalFinish(ImportRun& run, std::string_view stopped) {
  if (!Journaling(run)) return;
  std::move(JournalLine(run, "finish").Text("run", stopped)).Write(true);
}

void JournalFinished(ImportRun& run, std::string_view stopped, std::size_t entries) {
  if (!Journaling(run)) return;
  std::move(JournalLine(run, "finished").Text("run", stopped).Number("entries", entries)).Write(false);
}

void JournalRunEnd(ImportRun& run, RunEnding ending, int exitStatus) {
  if (!Journaling(run) || run.journalRun.empty()) return;
  JournalLine line(run, "end");
  line.Text("ending", kRunEndingNames[static_cast<std::size_t>(ending)]).Number("status", static_cast<unsigned>(exitStatus));
  if (auto appended = std::move(line).Append(); !appended) run.journalFailure = std::move(appended.error());
}

}  // namespace kovalix
