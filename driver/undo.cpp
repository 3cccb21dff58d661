// Takes a journaled run back: its entries one by one, each checked against the host first, then
// its records, its listing and a master file it made, each step journaled.
#include "driver/undo.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "driver/console_control.h"
#include "driver/exit_status.h"
#include "driver/journal.h"
#include "driver/journal_reading.h"
#include "driver/listing_lines.h"
#include "driver/listing_rewrite.h"
#include "driver/run_error.h"
#include "driver/run_log.h"
#include "driver/routine_path.h"
#include "driver/shown_bytes.h"
#include "driver/stopped_run.h"
#include "fileutil/console_text.h"

namespace kovalix {
namespace {

// What an undo says, and ends with, where another run holds the run's directories.
constexpr std::string_view kDirectoriesHeld = "INPUTDIR Or OUTPUTDIR Held By Another Run, Nothing Undone!";

std::string Field(const JournalEvent& event, std::string_view key) {
  const std::string* value = event.Find(key);
  return value != nullptr ? *value : std::string();
}


// A file as the journal's line describes it under the prefix ("" for the source, "replaced-"
// for the file the copy replaced), for MoveBack.
JournaledFile FileOf(const JournalEvent& copy, const std::string& prefix) {
  JournaledFile file;
  file.identity = JournalIdentity(copy.Find(prefix.empty() ? "source-id" : "replaces")).value_or(HostFileIdentity{});
  file.size = JournalNumber(copy.Find("size")).value_or(0);
  file.mode = static_cast<std::uint32_t>(JournalNumber(copy.Find(prefix + "mode"), 8).value_or(0644));
  file.owner = static_cast<std::uint32_t>(JournalNumber(copy.Find(prefix + "owner")).value_or(0));
  file.group = static_cast<std::uint32_t>(JournalNumber(copy.Find(prefix + "group")).value_or(0));
  file.access = JournalTime(copy.Find(prefix + "atime")).value_or(HostTime{});
  file.modification = JournalTime(copy.Find(prefix + "mtime")).value_or(HostTime{});
  for (const auto& [key, value] : copy.fields) {
    if (key != prefix + "xattr") continue;
    const std::size_t equals = value.find('=');
    if (equals != std::string::npos) file.userAttributes.emplace_back(value.substr(0, equals), value.substr(equals + 1));
  }
  return file;
}

// The entry's record as the run wrote it: where its "recorded" line says, or, where the run
// stopped before it could write that line, where the master file holds the record its "record"
// line announced. Written over a Ctrl-Z that was not the file's last byte, it took bytes that no
// line keeps: its place is not known then, and the entry is left.
struct WrittenRecord {
  std::optional<RecordToRemove> record;
  bool placeUnknown = false;
};

WrittenRecord RecordOf(const JournaledEntry& entry, const std::optional<std::string>& masterBytes) {
  if (entry.record == nullptr) return {};
  const std::string bytes = Field(*entry.record, "bytes");
  if (entry.recorded != nullptr) {
    return {RecordToRemove{JournalNumber(entry.recorded->Find("offset")).value_or(0), bytes, Field(*entry.recorded, "over")}};
  }
  const std::optional<std::uint64_t> at = masterBytes ? AnnouncedRecordAt(*masterBytes, *entry.record) : std::nullopt;
  if (!at) return {};
  const std::uint64_t end = JournalNumber(entry.record->Find("master-size")).value_or(*at);
  if (end > *at + 1) return {.record = std::nullopt, .placeUnknown = true};
  return {RecordToRemove{*at, bytes, end > *at ? std::string(1, '\x1a') : std::string()}};
}

// One dropped line of the run's rewrite: its number in the listing, its offset and its bytes.
struct DroppedLine {
  std::size_t number = 0;
  std::size_t offset = 0;
  std::string bytes;
};

std::vector<DroppedLine> DroppedLines(const JournalEvent& rewrite) {
  std::vector<DroppedLine> dropped;
  for (const auto& [key, value] : rewrite.fields) {
    if (key != "dropped") continue;
    const std::size_t first = value.find(':');
    const std::size_t second = first == std::string::npos ? first : value.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string number = value.substr(0, first);
    const std::string offset = value.substr(first + 1, second - first - 1);
    const auto n = JournalNumber(&number);
    const auto o = JournalNumber(&offset);
    if (n && o) dropped.push_back(DroppedLine{*n, *o, value.substr(second + 1)});
  }
  return dropped;
}

// Splits bytes into lines, each with its LF (a last line may have none).
std::vector<std::string> LinesOf(std::string_view bytes) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    const std::size_t next = end == std::string_view::npos ? bytes.size() : end + 1;
    lines.emplace_back(bytes.substr(start, next - start));
    start = next;
  }
  return lines;
}

// FILES.BBS as it was before the run, given the listing now: the lines appended since carried
// over, or, where it was changed otherwise, each dropped line put back after the line before it
// where that one still stands as the rewrite wrote it (else at the end). The lines of entries left
// (and the continuation lines that left with them) stay out.
std::string RestoredListing(const JournalEvent& rewrite, std::string_view now, const std::set<std::size_t>& leftLines) {
  const std::string replaced = Field(rewrite, "replaced");
  const std::string written = Field(rewrite, "lines");
  std::vector<DroppedLine> dropped = DroppedLines(rewrite);
  std::ranges::sort(dropped, {}, &DroppedLine::number);
  // The lines that stay out: a left entry's, and the continuation lines dropped right after it.
  std::set<std::size_t> out;
  for (std::size_t i = 0; i < dropped.size(); ++i) {
    if (!leftLines.contains(dropped[i].number)) continue;
    out.insert(dropped[i].number);
    for (std::size_t j = i + 1; j < dropped.size() && dropped[j].number == dropped[j - 1].number + 1 &&
                                IsContinuationLine(dropped[j].bytes);
         ++j) {
      out.insert(dropped[j].number);
    }
  }
  if (now.starts_with(written)) {
    std::string restored;
    std::size_t at = 0;
    for (const DroppedLine& line : dropped) {
      if (!out.contains(line.number)) continue;
      restored += replaced.substr(at, line.offset - at);
      at = line.offset + line.bytes.size();
    }
    return restored + replaced.substr(std::min(at, replaced.size())) + std::string(now.substr(written.size()));
  }
  std::vector<std::string> lines = LinesOf(now);
  const std::vector<std::string> writtenLines = LinesOf(written);
  // Where each line put back now stands, by its number.
  std::map<std::size_t, std::size_t> placed;
  std::size_t droppedBefore = 0;
  for (const DroppedLine& line : dropped) {
    const std::size_t keptBefore = line.number - 1 - droppedBefore;
    ++droppedBefore;
    if (out.contains(line.number)) continue;
    std::size_t at = lines.size();
    if (line.number == 1) {
      at = 0;
    } else if (const auto previous = placed.find(line.number - 1); previous != placed.end()) {
      at = previous->second + 1;
    } else if (keptBefore > 0 && keptBefore <= writtenLines.size()) {
      const auto found = std::ranges::find(lines, writtenLines[keptBefore - 1]);
      if (found != lines.end()) at = static_cast<std::size_t>(found - lines.begin()) + 1;
    }
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line.bytes);
    for (auto& [number, index] : placed) {
      if (index >= at) ++index;
    }
    placed[line.number] = at;
  }
  std::string restored;
  for (const std::string& line : lines) restored += line;
  return restored;
}

// The undo's lines as it goes: each to the console, and to the plan.
class UndoText {
 public:
  explicit UndoText(ImportRun& run) : run_(run) {}

  void Say(std::string_view message, bool bell = false) {
    if (bell) SoundBell(run_.dos.console);
    WriteConsoleText(run_.dos.console, std::string(message) + "\r\n");
    plan_ += std::string(message) + "\n";
  }
  void Left(const std::string& nameField, std::string_view why) {
    Say("Left: " + nameField + ", " + std::string(why) + ", Not Undone!", true);
    LogEventText(run_, "left " + ShownName(nameField) + ": " + std::string(why));
    left_ = true;
  }
  [[nodiscard]] bool AnyLeft() const { return left_; }
  [[nodiscard]] std::string Plan() && { return std::move(plan_); }

 private:
  ImportRun& run_;
  std::string plan_;
  bool left_ = false;
};

// A change of the master file that an undo announced: the file's identity, the change and the
// count of records it takes out.
struct AnnouncedChange {
  HostFileIdentity master;
  TailChange change;
  std::size_t records = 0;
};

// The steps an earlier undo of the same run, stopped on the way, had done already, and the change
// of the master file it had announced.
struct DoneBefore {
  std::set<std::size_t> begun;
  std::set<std::size_t> rows;
  std::optional<AnnouncedChange> recordsChange;
  bool recordsOut = false;
  std::optional<std::string> listingPutBack;  // the listing it was putting back
  bool listingBack = false;
};

std::optional<AnnouncedChange> ChangeOf(const JournalEvent& announced) {
  const auto master = JournalIdentity(announced.Find("master-id"));
  const auto offset = JournalNumber(announced.Find("offset"));
  const std::string* before = announced.Find("before");
  const std::string* after = announced.Find("after");
  if (!master || !offset || before == nullptr || after == nullptr) return std::nullopt;
  return AnnouncedChange{*master, TailChange{*offset, *before, *after},
                         JournalNumber(announced.Find("records")).value_or(0)};
}

void SayRecordsTakenOut(UndoText& text, std::size_t count) {
  text.Say(std::to_string(count) + (count == 1 ? " Record" : " Records") + " Taken Out Of The Master File.");
}

DoneBefore StepsDoneBefore(const std::vector<JournalEvent>& events, const std::string& target) {
  DoneBefore done;
  for (const JournalEvent& event : events) {
    if (Field(event, "run") != target) continue;
    if (event.event == "take-back") {
      if (const auto row = JournalNumber(event.Find("row"))) done.begun.insert(*row);
    }
    if (event.event == "taken-back") {
      if (const auto row = JournalNumber(event.Find("row"))) done.rows.insert(*row);
    }
    if (event.event == "take-out-records") done.recordsChange = ChangeOf(event);
    if (event.event == "records-out") done.recordsOut = true;
    if (event.event == "put-back-listing") {
      if (const std::string* bytes = event.Find("bytes")) done.listingPutBack = *bytes;
    }
    if (event.event == "listing-back") done.listingBack = true;
  }
  return done;
}

// FILES.BBS as it is now: which file it is and every byte it holds; an empty listing of no file
// where it has gone.
std::pair<HostFileIdentity, std::string> ListingNow(ImportRun& run, const std::string& path) {
  if (!run.dos.files.IdentifyPath(path)) return {};
  const TextFile listing = OpenForInput(run.files, path);
  std::pair<HostFileIdentity, std::string> now{OpenFileIdentity(run.files, listing), ReadAllBytes(run.files, listing)};
  CloseTextFile(run.files, listing);
  return now;
}

// Puts FILES.BBS back as it was before the run, through the run's own replacement of it, so that
// lines another program appends meanwhile are carried over. Where another program replaced or
// changed it between the undo's read and the replacement, it is read again and put back anew, a
// few times at most. A listing that a stopped undo had put back already, with lines appended since
// behind it, stays as it is, and so does a listing that a run stopped before its rewrite left. A
// file statement that fails leaves it as it is, named, and the files it had open closed; a
// journal line that cannot be written throws its RunError.
void PutListingBack(ImportRun& run, UndoText& text, const std::string& id, const JournaledRun& target,
                    const std::optional<std::string>& putBackBefore, const std::set<std::size_t>& leftLines) {
  const std::string path = Field(*target.begin, "listing");
  const auto failed = [&](const RunError& error) {
    try {
      CloseEveryFile(run.files);
    } catch (const RunError&) {
    }
    text.Left("FILES.BBS", "Not Put Back (Error # " + std::to_string(static_cast<int>(error.number)) + ")");
  };
  constexpr int kAttempts = 3;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    std::pair<HostFileIdentity, std::string> now;
    try {
      now = ListingNow(run, path);
    } catch (const RunError& error) {
      return failed(error);
    }
    bool back = putBackBefore && now.second.starts_with(*putBackBefore);
    // A run stopped between the rename of its rewrite and the line that notes it done has left its
    // listing in place all the same: another file than the one it replaced, beginning with the
    // lines it wrote. Any other listing is the one it found, its lines all there.
    if (attempt == 0 && !back && target.rewritten == nullptr &&
        (JournalIdentity(target.rewrite->Find("listing-id")) == now.first ||
         !now.second.starts_with(Field(*target.rewrite, "lines")))) {
      return;
    }
    if (!back) {
      const std::string restored = RestoredListing(*target.rewrite, now.second, leftLines);
      JournalListingPutBack(run, id, restored);
      try {
        back = ReplaceListing(run, path, now.first, now.second, restored);
      } catch (const RunError& error) {
        return failed(error);
      }
    }
    if (back) {
      JournalUndoStep(run, "listing-back", id, 0, false);
      text.Say("FILES.BBS Put Back As It Was.");
      return;
    }
  }
  text.Left("FILES.BBS", "Not Put Back (changed by another program meanwhile)");
}

// Takes the target back, or finishes an undo of it that was stopped. Throws the RunError of a
// journal line that could not be written.
void TakeBack(ImportRun& run, UndoServices& undo, UndoText& text, const std::vector<JournalEvent>& events,
              const JournaledRun& target) {
  const std::string& id = target.begin->run;
  const DoneBefore done = StepsDoneBefore(events, id);
  {
    NameJournalRun(run);
    JournalUndoStep(run, "undo", id, 0, true);
    text.Say("Undoing The Run Of " + JournalRunBegan(id));
    LogEventText(run, "undo of the run " + id);

    const std::string masterPath = Field(*target.begin, "master");
    const std::optional<std::string> masterBytes = undo.ReadWhole(masterPath);
    // Another program may have saved the master file anew since the run, a new file under its
    // name: the records are known by their bytes at their offsets, in the file that is there now.
    const std::optional<JournaledFile> masterNow = undo.Describe(masterPath);
    std::optional<HostFileIdentity> masterIdentity;
    std::vector<RecordToRemove> records;
    std::set<std::size_t> leftLines;
    for (const std::size_t row : target.rows) {
      const JournaledEntry& entry = target.entries.at(row);
      if (entry.copy == nullptr || entry.notCopied) continue;
      const JournalEvent& copy = *entry.copy;
      const std::string nameField = Field(copy, "name");
      // The copy's name: its "copied" line's, or, where the run stopped before it wrote that
      // line, the entry's name in OUTPUTDIR as the host has it.
      const std::string destination = EntryPath(Field(*target.begin, "outputdir"), nameField);
      std::string copyPath;
      if (entry.copied != nullptr) {
        copyPath = Field(*entry.copied, "copy");
      } else if (const auto named = run.choices.journal->DescribeFile(destination, false)) {
        copyPath = named->path;
      }
      const auto copyId = entry.copied != nullptr ? JournalIdentity(entry.copied->Find("copy-id")) : std::nullopt;
      const std::string sourcePath = Field(copy, "source");
      const bool replacedAFile = Field(copy, "replaces") != "-";
      const auto leave = [&](std::string_view why) {
        text.Left(nameField, why);
        if (const auto line = JournalNumber(copy.Find("listing-line"))) leftLines.insert(*line);
      };
      // Its record, where it was written.
      const WrittenRecord written = RecordOf(entry, masterBytes);
      const std::optional<RecordToRemove>& record = written.record;
      if (record) masterIdentity = masterNow ? masterNow->identity : JournalIdentity(entry.record->Find("master-id"));
      if (done.rows.contains(row)) {
        if (record) records.push_back(*record);
        continue;
      }
      // Once the stopped undo had announced its change of the master file, the entries it had not
      // taken back by then stay as it left them: their records stay in that change.
      if (done.recordsChange) {
        leave("Left By The Stopped Undo");
        continue;
      }
      if (written.placeUnknown) {
        leave("Record's Place Not Known");
        continue;
      }
      const std::optional<JournaledFile> now = copyPath.empty() ? std::nullopt : undo.Describe(copyPath);
      const auto copyChange = entry.copied != nullptr ? JournalTime(entry.copied->Find("copy-ctime")) : std::nullopt;
      const bool copyThere = now && copyId && now->identity == *copyId && (!copyChange || now->change == *copyChange);
      const bool recordThere = !record || done.recordsOut ||
                               (masterBytes && masterBytes->compare(record->offset, record->bytes.size(), record->bytes) == 0);
      // A source the run kept was read by the copy: its access time comes back too.
      const auto restoreSourceTimes = [&] { (void)undo.RestoreTimes(sourcePath, FileOf(copy, "")); };
      const auto replacedId = JournalIdentity(copy.Find("replaces"));
      const std::string kept = Field(copy, "kept");
      std::string what;
      if (entry.copied == nullptr) {
        // The run stopped before it noted the copy in place: the copy is known by the rule the
        // finisher knows it by, and nothing placed is nothing to take back.
        const bool placed = now && (!replacedAFile || !replacedId || now->identity != *replacedId);
        const JournaledFile replaced = FileOf(copy, "replaced-");
        std::expected<void, std::string> finished = std::unexpected(std::string());
        if (done.begun.contains(row) && recordThere && !placed) {
          // A stopped undo had taken the copy away, or given the replaced file back by a link.
          finished = std::expected<void, std::string>();
        } else if (done.begun.contains(row) && recordThere && replacedAFile && now &&
                   now->modification == replaced.modification) {
          // It had given the replaced file back as a copy of its own.
          finished = undo.Restore(copyPath, now->identity, replaced);
        } else if (!placed) {
          if (!record) continue;
        } else if (StoppedCopyIsThere(run, entry, sourcePath, destination)) {
          JournalUndoStep(run, "take-back", id, row, true);
          if (!replacedAFile) {
            finished = undo.Remove(copyPath, now->identity);
          } else if (kept.empty() || !undo.Describe(kept)) {
            leave("Replaced File Not Kept");
            continue;
          } else {
            finished = undo.MoveBackOver(kept, copyPath, now->identity, replaced);
          }
        }
        if (!finished) {
          leave(finished.error().empty() ? "Copy Changed Or Gone Since" : "Not Given Back (" + finished.error() + ")");
          continue;
        }
        if (replacedAFile) {
          if (const auto keptFile = kept.empty() ? std::nullopt : undo.Describe(kept)) (void)undo.Remove(kept, keptFile->identity);
          what = ", Replaced File Back";
        } else {
          what = ", Copy Removed";
        }
        restoreSourceTimes();
      } else if (!copyThere) {
        // An undo stopped while it took this entry back left one of its steps made: the rest is
        // made now. The file given back is known by the copy's identity, or the replaced file's.
        const bool begun = done.begun.contains(row) && recordThere;
        const std::optional<JournaledFile> back = undo.Describe(sourcePath);
        std::expected<void, std::string> finished = std::unexpected(std::string());
        const JournaledFile source = FileOf(copy, "");
        const JournaledFile replaced = FileOf(copy, "replaced-");
        const std::optional<JournaledFile> keptFile = kept.empty() ? std::nullopt : undo.Describe(kept);
        if (!replacedAFile && back && copyId && back->identity == *copyId) {
          // Moved back by a link: the copy's name goes too.
          if (now && now->identity == *copyId) finished = undo.Remove(copyPath, *copyId);
          if (!now || finished) finished = undo.Restore(sourcePath, *copyId, source);
        } else if (begun && !replacedAFile && entry.deleted && !now && back && back->size == source.size &&
                   back->modification == source.modification) {
          // Given back across file systems, as a copy of its own.
          finished = undo.Restore(sourcePath, back->identity, source);
        } else if (begun && !replacedAFile && !entry.deleted && !now) {
          finished = undo.RestoreTimes(sourcePath, source);
          what = ", Copy Removed";
        } else if (begun && replacedAFile && now &&
                   ((replacedId && now->identity == *replacedId) || now->modification == replaced.modification)) {
          // In the copy's place already: the kept file, where it is still there, goes.
          finished = undo.Restore(copyPath, now->identity, replaced);
          if (finished && keptFile) finished = undo.Remove(kept, keptFile->identity);
          what = ", Replaced File Back";
        } else if (begun && replacedAFile && keptFile && !now) {
          finished = undo.MoveBack(kept, copyPath, replaced);
          what = ", Replaced File Back";
        }
        if (!finished) {
          leave("Copy Changed Or Gone Since");
          continue;
        }
        if (replacedAFile) restoreSourceTimes();
      } else if (!recordThere) {
        leave("Record Gone From The Master File");
        continue;
      } else if (replacedAFile) {
        if (kept.empty() || !undo.Describe(kept)) {
          leave("Replaced File Not Kept");
          continue;
        }
        // The copy stays until the replaced file is whole beside it, ready to take its place.
        JournalUndoStep(run, "take-back", id, row, true);
        if (const auto back = undo.MoveBackOver(kept, copyPath, *copyId, FileOf(copy, "replaced-")); !back) {
          leave("Not Given Back (" + back.error() + ")");
          continue;
        }
        what = ", Replaced File Back";
        restoreSourceTimes();
      } else if (const auto there = undo.Describe(sourcePath);
                 !entry.deleted && there && JournalIdentity(copy.Find("source-id")) == there->identity) {
        // The source was kept, and is still there: only the copy goes. A file that has taken a
        // deleted source's name since is another program's: the move back below, which takes no
        // name a file holds, leaves the entry then.
        JournalUndoStep(run, "take-back", id, row, true);
        if (const auto removed = undo.Remove(copyPath, *copyId); !removed) {
          leave("Copy Not Removed (" + removed.error() + ")");
          continue;
        }
        what = ", Copy Removed";
        restoreSourceTimes();
      } else {
        // Across file systems the file goes back as a copy of its own, known then by its bytes and
        // times alone: the step is announced.
        const auto sourceDirectory = JournalIdentity(copy.Find("source-dir-id"));
        if (sourceDirectory && sourceDirectory->device != copyId->device) JournalUndoStep(run, "take-back", id, row, true);
        if (const auto moved = undo.MoveBack(copyPath, sourcePath, FileOf(copy, "")); !moved) {
          leave("Not Moved Back (" + moved.error() + ")");
          continue;
        }
      }
      if (record) records.push_back(*record);
      JournalUndoStep(run, "taken-back", id, row, false);
      text.Say((what.empty() ? "Moved Back: " : "Undone: ") + nameField + what + ".");
      LogEventText(run, "undone " + ShownName(nameField) + (what.empty() ? ": moved back to INPUTDIR" : ":" + what));
    }

    if (done.recordsChange && !done.recordsOut) {
      // The stopped undo's change is finished from the journal, where the file still shows it.
      const AnnouncedChange& announced = *done.recordsChange;
      if (const auto finished = undo.FinishChange(masterPath, announced.master, announced.change); !finished) {
        text.Left("the master file", "Records Not Taken Out (" + finished.error() + ")");
      } else {
        JournalUndoStep(run, "records-out", id, 0, false);
        SayRecordsTakenOut(text, announced.records);
      }
    } else if (!records.empty() && !done.recordsOut && masterIdentity) {
      // The journal holds the change before the file is touched; a line it cannot take leaves the
      // file as it is and ends the undo.
      std::optional<RunError> unjournaled;
      const auto out = undo.TakeOutRecords(masterPath, *masterIdentity, records,
                                           [&](const TailChange& change, std::size_t count) {
                                             try {
                                               JournalRecordsChange(run, id, *masterIdentity, change, count);
                                               return true;
                                             } catch (const RunError& error) {
                                               unjournaled = error;
                                               return false;
                                             }
                                           });
      if (unjournaled) throw *unjournaled;
      if (!out) {
        text.Left("the master file", "Records Not Taken Out (" + out.error() + ")");
      } else {
        JournalUndoStep(run, "records-out", id, 0, false);
        SayRecordsTakenOut(text, static_cast<std::size_t>(std::ranges::count(*out, true)));
      }
    }
    // A master file the run made, that holds nothing else now, goes.
    if (Field(*target.begin, "master-id") == "-" && masterIdentity) {
      if (const auto master = undo.Describe(masterPath); master && master->size == 0) {
        if (undo.Remove(masterPath, master->identity)) text.Say("Master File Removed, As The Run Had Made It.");
      }
    }
    if (target.rewrite != nullptr && !target.listingLeft && !done.listingBack) {
      PutListingBack(run, text, id, target, done.listingPutBack, leftLines);
    }
    JournalUndoStep(run, "undone", id, 0, false);
    LogEventText(run, text.AnyLeft() ? "undo over: some entries left" : "undo over: everything taken back");
  }
}

// The run an undo takes back: the journal's last that has not been taken back.
const JournaledRun* LastNotTakenBack(const std::vector<JournaledRun>& runs) {
  const auto last = std::ranges::find_if(runs.rbegin(), runs.rend(), [](const JournaledRun& r) { return !r.undone; });
  return last == runs.rend() ? nullptr : &*last;
}

}  // namespace

std::optional<FilesToTakeBack> FilesOfTheRunToTakeBack(std::string_view journal) {
  const std::vector<JournalEvent> events = ReadJournalLines(journal);
  const std::vector<JournaledRun> runs = JournaledRuns(events);
  const JournaledRun* last = LastNotTakenBack(runs);
  if (last == nullptr) return std::nullopt;
  const JournalEvent& begin = *last->begin;
  return FilesToTakeBack{Field(begin, "inputdir"), Field(begin, "outputdir"), Field(begin, "listing"), Field(begin, "master")};
}

std::string HeldDirectoriesUndoPlan() {
  return "Another run holds INPUTDIR or OUTPUTDIR now. An undo started before it ends changes nothing\n"
         "and ends at once with:\n" +
         std::string(kDirectoriesHeld) + "\n\nOnce they are free, an undo does this:\n\n";
}

UndoResult UndoLastRun(ImportRun& run, UndoServices& undo) {
  UndoText text(run);
  const auto ended = [&](bool failed) {
    const int status = failed ? kRunEndedByReportStatus : text.AnyLeft() ? kEntryLeftStatus : kEveryEntryMovedStatus;
    return UndoResult{run.choices.exitStatus ? status : 0, std::move(text).Plan()};
  };
  const auto bytes = run.choices.journal->ReadJournal();
  if (!bytes) {
    run.journalFailure = bytes.error();
    return ended(true);
  }
  const std::vector<JournalEvent> events = ReadJournalLines(*bytes);
  const std::vector<JournaledRun> runs = JournaledRuns(events);
  const JournaledRun* last = LastNotTakenBack(runs);
  if (last == nullptr) {
    text.Say("Nothing Left To Undo.");
    LogEventText(run, "undo: nothing left to take back");
    return ended(false);
  }
  // The undo holds the run's directories while it works in them, as a run does, so that no run
  // works there meanwhile or takes this undo for a stopped one.
  if (!run.dos.files.LockRunDirectories(Field(*last->begin, "inputdir"), Field(*last->begin, "outputdir"))) {
    text.Say(kDirectoriesHeld, true);
    LogEventText(run, "undo: INPUTDIR or OUTPUTDIR held by another run, nothing undone");
    return ended(true);
  }
  // Where the directories cannot be locked, the journal tells a run, or an undo of it, that is
  // still under way in another process.
  const bool undoUnderWay = std::ranges::any_of(events, [&](const JournalEvent& event) {
    return event.event == "undo" && Field(event, "run") == last->begin->run && JournaledRunUnderWay(run, event.run);
  });
  if (undoUnderWay || JournaledRunUnderWay(run, last->begin->run)) {
    text.Say(kDirectoriesHeld, true);
    LogEventText(run, "undo: the run, or an undo of it, is under way in another process, nothing undone");
    return ended(true);
  }
  try {
    TakeBack(run, undo, text, events, *last);
  } catch (const RunError&) {
    return ended(true);
  }
  return ended(false);
}

void FinishStoppedUndos(ImportRun& run) {
  if (run.choices.journal == nullptr || run.choices.undo == nullptr) return;
  const auto inputId = run.dos.files.IdentifyPath(run.arguments.INPUTDIR);
  const auto outputId = run.dos.files.IdentifyPath(run.arguments.OUTPUTDIR);
  const auto bytes = run.choices.journal->ReadJournal();
  if (!bytes || !inputId || !outputId) return;
  const std::string inputDir = IdentityText(*inputId);
  const std::string outputDir = IdentityText(*outputId);
  const std::vector<JournalEvent> events = ReadJournalLines(*bytes);
  // The runs whose undo began, but for those that an undo under way in another process takes back.
  std::set<std::string> begun;
  std::set<std::string> underWay;
  for (const JournalEvent& event : events) {
    if (event.event != "undo") continue;
    (JournaledRunUnderWay(run, event.run) ? underWay : begun).insert(Field(event, "run"));
  }
  for (const std::string& target : underWay) begun.erase(target);
  UndoText text(run);
  for (const JournaledRun& target : JournaledRuns(events)) {
    if (target.undone || !begun.contains(target.begin->run)) continue;
    if (Field(*target.begin, "inputdir-id") != inputDir || Field(*target.begin, "outputdir-id") != outputDir) continue;
    TakeBack(run, *run.choices.undo, text, events, target);
  }
  run.finishedUndo = std::move(text).Plan();
}

}  // namespace kovalix
