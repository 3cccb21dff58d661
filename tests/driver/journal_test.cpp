// --journal FILE: what a journaled run writes, checked against the tree it changed; the journal
// refused where it would be one of the run's files; a journal that stops taking lines stops the
// run before the step it would announce.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "driver/journal.h"
#include "driver/journal_reading.h"
#include "driver/run_import.h"
#include "platform/host/journal.h"
#include "platform/host/services.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/test_support.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// Follows symbolic links, as stat does. A failed call is reported without ending the test, and the
// caller then gets a status of zeros, which is why the struct is cleared first.
struct stat StatusOf(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status;
}

// Device and inode number together name a file whatever its path is. A rename keeps the pair,
// while a new file put in place under the same name brings its own, so the tests can tell a file
// written in place from one replaced.
std::string IdentityText(const struct stat& status) {
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// The fraction is padded to nine digits, so 5000000 nanoseconds gives ".005000000"; without the
// zeros it would read as half a second. Point, digits and the closing NUL take 11 of the buffer's
// 12 bytes.
std::string TimeText(const timespec& time) {
  char nanoseconds[12];
  std::snprintf(nanoseconds, sizeof nanoseconds, ".%09ld", time.tv_nsec);
  return std::to_string(time.tv_sec) + nanoseconds;
}

// A key the event lacks gives "(none)", so that the comparison fails with a readable text and no
// null pointer is followed. It differs from "-", which the journal itself writes where there is no
// file to name. A key that occurs several times, as "dropped" does, has to be gathered by walking
// the fields.
std::string Field(const JournalEvent& event, std::string_view key) {
  const std::string* value = event.Find(key);
  return value != nullptr ? *value : "(none)";
}

// Reduces a journal to the order of its steps, so that one comparison checks both which events
// there are and how they follow each other.
std::vector<std::string> EventNames(const std::vector<JournalEvent>& events) {
  std::vector<std::string> names;
  for (const JournalEvent& event : events) names.push_back(event.event);
  return names;
}

TEST(JournalValue, GivesEveryByteBack) {
  // The length of 15 stops short of the literal's own terminator; the NUL under test is added by
  // itself, which makes 16 bytes.
  const std::string bytes = std::string("C:\\IN\tA=B \x1A\r\n\x7F\xE9", 15) + std::string(1, '\0');
  const std::string shown = JournalValue(bytes);
  // A backslash is doubled, and control bytes, DEL and bytes above ASCII become \x with two
  // upper-case hex digits. The tab must be among them, since tabs part the fields of a journal
  // line, and so must CR and LF, since a line feed ends it. Blanks and equals signs stay as they
  // are.
  EXPECT_EQ(shown, "C:\\\\IN\\x09A=B \\x1A\\x0D\\x0A\\x7F\\xE9\\x00");
  EXPECT_EQ(ReadJournalValue(shown), bytes);
  // An escape that is cut short, unknown or not in hex digits gives no value at all, so a damaged
  // field cannot pass for a slightly different one.
  for (const char* broken : {"\\", "\\x4", "\\q", "\\xZZ"}) EXPECT_EQ(ReadJournalValue(broken), std::nullopt) << broken;
}

class Journal : public ::testing::Test {
 protected:
  // The options go in front of the run's own arguments. The list is taken by value, so it can be
  // extended here and handed back.
  std::vector<std::string> Arguments(std::vector<std::string> options) const {
    for (const std::string& argument : tree_.Arguments(tree_.master.string())) options.push_back(argument);
    return options;
  }

  // Must stay declared before journal_, whose initializer reads the tree's root; members are
  // initialized in the order of declaration.
  testing::ImportTree tree_;
  // Beside in/ and out/, not inside them, as a journal in either directory is refused.
  const fs::path journal_ = tree_.root.path() / "kovalix.journal";
};

// A run that moves one file, copies one over OUTPUTDIR's file, misses one and drops a comment line:
// each step's line holds what the tree shows of it, and the console is the run's without a journal.
TEST_F(Journal, ARunsStepsAreJournaledWithWhatTheyChanged) {
  // The lines begin at offsets 0, 12, 30 and 48, which the "dropped" fields below repeat for the
  // first three.
  const std::string listing = "-- Uploads\r\nA.ZIP        One\r\nB.ZIP        Two\r\nGONE.ZIP     Not there\r\n";
  // 23 characters of text, CR LF and a Ctrl-Z, 26 bytes in all, so the Ctrl-Z stands at offset 25.
  const std::string masterBefore = "EARLIER.ZIP  old record\r\n\x1A";
  WriteFileBytes(tree_.in / "a.zip", "12345");
  WriteFileBytes(tree_.in / "b.zip", "bb");
  WriteFileBytes(tree_.out / "b.zip", "older b");
  WriteFileBytes(tree_.Listing(), listing);
  WriteFileBytes(tree_.master, masterBefore);
  // The statuses are taken before the run, because afterwards a.zip is gone from INPUTDIR, and the
  // older b.zip and the old listing have given way to other files.
  const struct stat source = StatusOf(tree_.in / "a.zip");
  const struct stat replaced = StatusOf(tree_.out / "b.zip");
  const struct stat listingBefore = StatusOf(tree_.Listing());
  const struct stat masterStatus = StatusOf(tree_.master);

  // A second tree with the same contents, run without a journal, supplies the console text to
  // compare with. It needs a tree of its own, since a run changes the one it works on.
  testing::ImportTree plain;
  WriteFileBytes(plain.in / "a.zip", "12345");
  WriteFileBytes(plain.in / "b.zip", "bb");
  WriteFileBytes(plain.out / "b.zip", "older b");
  WriteFileBytes(plain.Listing(), listing);
  WriteFileBytes(plain.master, masterBefore);
  const auto withoutJournal = testing::RunKovalix(plain.Arguments(plain.master.string()));

  const std::vector<std::string> arguments = Arguments({"--journal", journal_.string()});
  const auto run = testing::RunKovalix(arguments);
  EXPECT_EQ(run.standardOutput, withoutJournal.standardOutput);
  EXPECT_EQ(run.standardError, "");

  const std::string bytes = ReadFileBytes(journal_);
  ASSERT_TRUE(bytes.ends_with('\n'));
  const std::vector<JournalEvent> events = ReadJournalLines(bytes);
  // As many line feeds as events means that the reader passed over no line in silence.
  EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '\n'), static_cast<long>(events.size())) << "every line is read";
  // A.ZIP takes five events and ends in "deleted". B.ZIP, whose copy replaces a file, has four and
  // no "deleted", and GONE.ZIP leaves no event. The check has to be fatal: everything below picks
  // events by their index, from 0 for "begin" to 12 for "end".
  ASSERT_EQ(EventNames(events), (std::vector<std::string>{"begin", "copy", "record", "copied", "recorded", "deleted",
                                                          "copy", "record", "copied", "recorded", "rewrite",
                                                          "rewritten", "end"}));
  // A journal can hold several runs, so each line carries the mark of its run; here all 13 must
  // share one.
  for (const JournalEvent& event : events) EXPECT_EQ(event.run, events.front().run);

  const JournalEvent& begin = events[0];
  std::string joined;
  // The arguments are joined by single blanks, with no quoting, as the "begin" line holds them.
  for (const std::string& argument : arguments) joined += (joined.empty() ? "" : " ") + argument;
  EXPECT_EQ(Field(begin, "arguments"), joined);
  EXPECT_EQ(Field(begin, "inputdir"), tree_.in.string());
  EXPECT_EQ(Field(begin, "inputdir-id"), IdentityText(StatusOf(tree_.in)));
  EXPECT_EQ(Field(begin, "outputdir-id"), IdentityText(StatusOf(tree_.out)));
  EXPECT_EQ(Field(begin, "listing"), tree_.Listing().string());
  EXPECT_EQ(Field(begin, "listing-id"), IdentityText(listingBefore));
  EXPECT_EQ(Field(begin, "master-id"), IdentityText(masterStatus));
  EXPECT_EQ(Field(begin, "master-size"), std::to_string(masterBefore.size()));

  const JournalEvent& copy = events[1];
  // The name is the listing's, in upper case and padded with blanks to 12 characters, while
  // "source" below gives the host's own lower-case path.
  EXPECT_EQ(Field(copy, "name"), "A.ZIP       ");
  EXPECT_EQ(Field(copy, "source"), (tree_.in / "a.zip").string());
  EXPECT_EQ(Field(copy, "source-id"), IdentityText(source));
  EXPECT_EQ(Field(copy, "size"), "5");
  // The times must be those from before the run, which can no longer be read from the source once
  // it is deleted.
  EXPECT_EQ(Field(copy, "atime"), TimeText(source.st_atim));
  EXPECT_EQ(Field(copy, "mtime"), TimeText(source.st_mtim));
  EXPECT_EQ(Field(copy, "ctime"), TimeText(source.st_ctim));
  // "-" says that the copy took the place of no file; the second copy, in events[6], gives the
  // identity of the older b.zip instead.
  EXPECT_EQ(Field(copy, "replaces"), "-");
  EXPECT_EQ(Field(events[3], "copy"), (tree_.out / "A.ZIP").string());
  // Compared with the file that stands in OUTPUTDIR after the run, so the line describes the
  // finished copy and not some earlier state of it.
  EXPECT_EQ(Field(events[3], "copy-id"), IdentityText(StatusOf(tree_.out / "A.ZIP")));
  EXPECT_EQ(Field(events[3], "copy-ctime"), TimeText(StatusOf(tree_.out / "A.ZIP").st_ctim));
  EXPECT_EQ(Field(events[6], "replaces"), IdentityText(replaced));
  // A new copy gets the upper-case name, as A.ZIP did, but one that replaces a file keeps the
  // spelling found there, here b.zip.
  EXPECT_EQ(Field(events[8], "copy"), (tree_.out / "b.zip").string());

  // Each record, announced with its copy, stands in the master file at its offset; the first
  // wrote over the Ctrl-Z.
  const std::string master = ReadFileBytes(tree_.master);
  // Events 2 and 7 are the two "record" lines. The "recorded" line that belongs to each comes two
  // places later, at 4 and 9, with "copied" between them.
  for (const std::size_t at : {2u, 7u}) {
    const std::string record = Field(events[at], "bytes");
    const std::size_t offset = std::stoul(Field(events[at + 2], "offset"));
    EXPECT_EQ(master.substr(offset, record.size()), record);
    // The identity is still that of the file from before the run: both records were added to it in
    // place.
    EXPECT_EQ(Field(events[at], "master-id"), IdentityText(masterStatus));
  }
  // The announced size of 26 counts the Ctrl-Z, but the record goes to offset 25, one byte
  // earlier, and "over" keeps the byte it covers. The second record covers nothing, so its "over"
  // is empty.
  EXPECT_EQ(Field(events[2], "master-size"), std::to_string(masterBefore.size()));
  EXPECT_EQ(Field(events[4], "offset"), std::to_string(masterBefore.size() - 1));
  EXPECT_EQ(Field(events[4], "over"), "\x1A");
  EXPECT_EQ(Field(events[9], "over"), "");

  const JournalEvent& rewrite = events[10];
  // The line holds the whole listing as it was and as it will be, enough to restore the old one or
  // to recognise the new one.
  EXPECT_EQ(Field(rewrite, "replaced"), listing);
  EXPECT_EQ(Field(rewrite, "lines"), ReadFileBytes(tree_.Listing()));
  // "dropped" occurs once for each line taken out, so it is gathered by hand. Each value is the
  // line's number, its offset in the old listing and its bytes with the line end. The comment line
  // is among them, GONE.ZIP's line is not.
  std::vector<std::string> dropped;
  for (const auto& [key, value] : rewrite.fields) {
    if (key == "dropped") dropped.push_back(value);
  }
  EXPECT_EQ(dropped, (std::vector<std::string>{"1:0:-- Uploads\r\n", "2:12:A.ZIP        One\r\n", "3:30:B.ZIP        Two\r\n"}));
  // Read from the listing after the run, so "rewritten" has to name the file now in place.
  EXPECT_EQ(Field(events[11], "listing-id"), IdentityText(StatusOf(tree_.Listing())));
  EXPECT_EQ(Field(events[12], "ending"), "complete");
}

// A record is announced with its copy as it would be written then; a master file that a tool saves
// anew during the copy takes the record instead, and the record is announced again, naming it.
TEST_F(Journal, ARecordIsAnnouncedAgainForTheMasterFileItGoesTo) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  WriteFileBytes(tree_.master, "OLD\r\n");
  // The identity the first "record" line must name; once the tool has saved, the path leads to
  // another file.
  const struct stat before = StatusOf(tree_.master);
  // Held as it is about to show the entry's move, once its copy is in place.
  testing::PausedRun run(Arguments({"--journal", journal_.string()}), testing::kBanner);
  ASSERT_TRUE(run.Paused());
  // Saving under another name and renaming over the master file gives the path a new identity,
  // which writing into the old file would not do.
  WriteFileBytes(tree_.master.string() + ".new", "SAVED BY A TOOL\r\n");
  fs::rename(tree_.master.string() + ".new", tree_.master);
  EXPECT_EQ(run.Finish().exitCode, 0);

  const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
  // The second "record" comes after "copied", because the change is found once the copy is in
  // place. One "recorded" follows, for the record that was really written.
  ASSERT_EQ(EventNames(events), (std::vector<std::string>{"begin", "copy", "record", "copied", "record", "recorded",
                                                          "deleted", "rewrite", "rewritten", "end"}));
  EXPECT_EQ(Field(events[2], "master-id"), IdentityText(before));
  EXPECT_EQ(Field(events[4], "master-id"), IdentityText(StatusOf(tree_.master)));
  const std::string record = Field(events[4], "bytes");
  // "SAVED BY A TOOL" and its CR LF take 17 bytes, and with no Ctrl-Z at the end the record begins
  // right behind them.
  EXPECT_EQ(Field(events[5], "offset"), "17");
  EXPECT_EQ(ReadFileBytes(tree_.master), "SAVED BY A TOOL\r\n" + record);
}

// With --keep-lines the lines dropped are the moved entries' alone, and a master file that is not
// there yet is named by the path it is made at.
TEST_F(Journal, KeptLinesAndANewMasterFile) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "Uploads\r\nA.ZIP        One\r\n continued\r\nB.ZIP        Stays\r\n");
  (void)testing::RunKovalix(Arguments({"--keep-lines", "--journal", journal_.string()}));
  const std::vector<JournalEvent> events = ReadJournalLines(ReadFileBytes(journal_));
  // Fatal, as front() on an empty list is undefined.
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(Field(events.front(), "master"), tree_.master.string());
  EXPECT_EQ(Field(events.front(), "master-id"), "-");
  std::vector<std::string> dropped;
  for (const JournalEvent& event : events) {
    if (event.event != "rewrite") continue;
    for (const auto& [key, value] : event.fields) {
      if (key == "dropped") dropped.push_back(value);
    }
    EXPECT_EQ(Field(event, "lines"), "Uploads\r\nB.ZIP        Stays\r\n");
  }
  EXPECT_EQ(dropped, (std::vector<std::string>{"2:9:A.ZIP        One\r\n", "3:27: continued\r\n"}));
}

// A journal that would be one of the run's files, or would land where the run moves, copies or
// names files, is refused before anything is touched, in a run and in a dry run alike.
TEST_F(Journal, IsRefusedWhereItWouldBeOneOfTheRunsFiles) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  WriteFileBytes(tree_.master, "");
  const fs::path log = tree_.root.path() / "kovalix.log";
  // The log exists beforehand, so it is there to be recognised and stands in the snapshot that
  // each refused run must leave unchanged.
  WriteFileBytes(log, "");
  // A second name for the master file: comparing paths alone would let this journal through.
  fs::create_symlink(tree_.master, tree_.root.path() / "master.link");
  // Each journal path with the words its refusal must use. FILES.bbs differs in case from the
  // listing on disk and is refused as the listing all the same.
  const struct {
    fs::path journal;
    std::string what;
  } cases[] = {
      {tree_.in / "FILES.bbs", "FILES.BBS"},
      {tree_.master, "the master directory file"},
      {tree_.root.path() / "master.link", "the master directory file"},
      {tree_.in / "new.journal", "in INPUTDIR"},
      {tree_.out / "new.journal", "in OUTPUTDIR"},
      {log, "the log"},
  };
  const std::string before = testing::TreeSnapshot(tree_.root.path());
  for (const auto& c : cases) {
    for (const bool dryRun : {false, true}) {
      SCOPED_TRACE(c.journal.string() + (dryRun ? " in a dry run" : ""));
      std::vector<std::string> options{"--exit-status", "--log", log.string(), "--journal", c.journal.string()};
      if (dryRun) options.insert(options.begin(), "--dry-run");
      const auto run = testing::RunKovalix(Arguments(options));
      // The exit status is 2 and standard output stays empty, so the refusal comes before the run
      // has shown anything on its console.
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.standardOutput, "");
      EXPECT_EQ(run.standardError, "kovalix: the journal '" + c.journal.string() + "' is " + c.what +
                                       "; keep it outside INPUTDIR and OUTPUTDIR, apart from the run's files\n");
      EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), before);
    }
  }
  // A master file that is not there yet is refused as the file it would be made as.
  fs::remove(tree_.master);
  // With the master file removed there is no file to compare the journal with, so the path has to
  // decide. The journal must not have been created along the way either.
  const auto run = testing::RunKovalix(Arguments({"--journal", (tree_.root.path() / "master.dir").string()}));
  EXPECT_EQ(run.exitCode, 2);
  EXPECT_FALSE(fs::exists(tree_.root.path() / "master.dir"));
}

// A file is known as a journal by its first line: any other (a log named by mistake, a journal of
// another version) is refused by a run, an undo and their dry runs before anything is touched, and
// never appended to; a journal whose only line was cut short as it was written is still one.
TEST_F(Journal, AFileThatIsNoJournalIsRefused) {
  WriteFileBytes(tree_.in / "a.zip", "a");
  WriteFileBytes(tree_.Listing(), "A.ZIP        One\r\n");
  const fs::path file = tree_.root.path() / "named.journal";
  // A line of a log, a text without a line end, and a well-formed first line whose leading version
  // number is 2. The last gets a message of its own, as it is a journal, but not one that can be
  // read.
  const struct {
    std::string bytes;
    std::string why;
  } cases[] = {
      {"2027-01-04 03:15:00 start: kovalix ...\n", "its first line is no journal line"},
      {"AREA=tictemp", "its first line is no journal line"},
      {"2\t41@2027-01-04T03:15:00+01:00\tbegin\targuments=x\n", "it is a journal of format version 2, which this kovalix does not read"},
  };
  for (const auto& c : cases) {
    WriteFileBytes(file, c.bytes);
    // Taken anew for each case, since the file's bytes have just changed.
    const std::string before = testing::TreeSnapshot(tree_.root.path());
    // A run and an undo word their refusals differently, but the reason after the path is the same
    // for all four.
    const struct {
      std::vector<std::string> arguments;
      std::string refusal;
    } runs[] = {
        {Arguments({"--journal", file.string()}), "cannot open the journal"},
        {Arguments({"--dry-run", "--journal", file.string()}), "cannot open the journal"},
        {{"--undo", file.string()}, "cannot take back from the journal"},
        {{"--dry-run", "--undo", file.string()}, "cannot take back from the journal"},
    };
    for (const auto& r : runs) {
      SCOPED_TRACE(c.bytes + " with " + r.arguments.front());
      const auto run = testing::RunKovalix(r.arguments);
      EXPECT_EQ(run.exitCode, 2);
      EXPECT_EQ(run.standardOutput, "");
      EXPECT_EQ(run.standardError, "kovalix: " + r.refusal + " '" + file.string() + "': " + c.why + "\n");
      EXPECT_EQ(testing::TreeSnapshot(tree_.root.path()), before);
    }
  }
  // Cut off inside the time and without a line end, but the version number and the tab are there,
  // so it counts as a journal. It holds no complete event, so the undo finds nothing to take back
  // and succeeds.
  WriteFileBytes(file, "1\t41@2027-01-04T03:1");
  const auto torn = testing::RunKovalix({"--exit-status", "--undo", file.string()});
  EXPECT_EQ(torn.exitCode, 0) << torn.standardError;
  EXPECT_EQ(torn.standardOutput, "Nothing Left To Undo.\r\n");
  // An empty file has no first line that could be wrong, so the run takes it and writes its first
  // line there.
  WriteFileBytes(file, "");
  EXPECT_EQ(testing::RunKovalix(Arguments({"--journal", file.string()})).exitCode, 0);
  EXPECT_TRUE(ReadFileBytes(file).starts_with("1\t")) << "an empty file is a new journal";
}

// A journal that takes a line only up to a chosen event: the step that line announces is not
// taken, and the run ends through its report.
class JournalFailingAt final : public JournalServices {
 public:
  // The target is held by reference and must outlive this object.
  JournalFailingAt(JournalServices& target, std::string event) : target_(target), event_(std::move(event)) {}

  // The lines are read before any is passed on, so a batch that contains the chosen event is
  // refused whole, with its earlier lines too. Batches before it reach the real journal.
  std::expected<void, std::string> AppendLine(std::string_view lines, bool announces) override {
    for (const JournalEvent& event : ReadJournalLines(lines)) {
      if (event.event == event_) return std::unexpected(std::string("No space left on device"));
    }
    return target_.AppendLine(lines, announces);
  }
  // Lines written ahead of a copy come by this way, so the same check is needed here; without it
  // an event announced before the copy would slip past.
  std::expected<void, std::string> AppendLinesBeforeCopy(std::string_view lines) override {
    for (const JournalEvent& event : ReadJournalLines(lines)) {
      if (event.event == event_) return std::unexpected(std::string("No space left on device"));
    }
    return target_.AppendLinesBeforeCopy(lines);
  }
  // This and the calls below go straight to the target, so that the refused line is the one
  // difference from a real journal.
  std::expected<std::string, std::string> ReadJournal() override { return target_.ReadJournal(); }
  DosResult<JournaledFile> DescribeFile(std::string_view path, bool withAttributes) override {
    return target_.DescribeFile(path, withAttributes);
  }
  DosResult<JournaledFile> DescribeHeldSource(std::string_view path, const FileSnapshot& snapshot) override {
    return target_.DescribeHeldSource(path, snapshot);
  }
  DosResult<std::uint64_t> OpenFileSize(FileHandle handle) override { return target_.OpenFileSize(handle); }
  DosResult<AppendPlace> LastAppend(FileHandle handle) override { return target_.LastAppend(handle); }
  std::expected<std::string, std::string> KeepFile(std::string_view path, std::string_view name) override {
    return target_.KeepFile(path, name);
  }
  std::uint32_t ProcessId() override { return target_.ProcessId(); }
  bool RunIsUnderWay(std::uint32_t processId) override { return target_.RunIsUnderWay(processId); }

 private:
  JournalServices& target_;
  std::string event_;
};

TEST_F(Journal, AStepWhoseLineCannotBeWrittenIsNotTaken) {
  // For each event that fails, what the tree must show afterwards. The record is announced before
  // the copy is made, so a failure at "record" prevents both. A failure at "copied" or "recorded"
  // comes after both are written, yet in time to keep the source. At "rewrite" the source has
  // already been deleted.
  const struct {
    const char* failing;
    bool copied;
    bool recorded;
    bool sourceKept;
  } cases[] = {
      {"begin", false, false, true},
      {"copy", false, false, true},
      {"record", false, false, true},
      {"copied", true, true, true},
      {"recorded", true, true, true},
      {"rewrite", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing);
    // A tree for each case, as the later cases leave a copy, a record or a missing source behind.
    testing::ImportTree tree;
    WriteFileBytes(tree.in / "a.zip", "a");
    WriteFileBytes(tree.Listing(), "A.ZIP        One\r\n");
    HostDosServices host;
    auto journal = HostJournal::Open((tree.root.path() / "journal").string(), host.files, MoveDurability::Ordinary);
    ASSERT_TRUE(journal.has_value());
    JournalFailingAt failing(*journal, c.failing);
    std::vector<std::string> words = testing::KovalixCommand(tree.Arguments(tree.master.string()));
    std::vector<char*> argv = testing::ExecArguments(words);
    // The last element of argv is not counted as an argument, hence the size less one.
    const RunResult result =
        RunImport(host.Services(), BuildCommandTail(static_cast<int>(argv.size()) - 1, argv.data()),
                  RunChoices{.exitStatus = true, .settleSeconds = {}, .journal = &failing, .arguments = {}});
    EXPECT_EQ(result.exitStatus, 3);
    EXPECT_EQ(result.journalFailure, "No space left on device");
    EXPECT_EQ(fs::exists(tree.out / "A.ZIP"), c.copied);
    // A master file that exists but is empty counts as holding no record, since the file may be
    // created before anything is written to it.
    EXPECT_EQ(fs::exists(tree.master) && !ReadFileBytes(tree.master).empty(), c.recorded);
    EXPECT_EQ(fs::exists(tree.in / "a.zip"), c.sourceKept);
    // Holds in all six cases: even when the source is already gone, the listing keeps its old
    // bytes if the rewrite could not be announced.
    EXPECT_EQ(ReadFileBytes(tree.Listing()), "A.ZIP        One\r\n");
  }
}

}  // namespace
}  // namespace kovalix
