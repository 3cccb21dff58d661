// The dry run against the run itself: each tree is planned (--dry-run through the real binary),
// then run, and what the plan says the run does with each listing line is compared with what the
// run did: its console text and the numbers of its failed copies, the sizes its master directory
// records give, FILES.BBS afterwards and whether the master directory file is there.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/xattr.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "tests/support/fixed_texts.h"
#include "tests/support/held_run.h"
#include "tests/support/test_support.h"
#include "tests/support/test_users.h"
#include "tests/support/tree_snapshot.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// What a tree holds below its root.
struct TreeEntry {
  // Check makes each kind in its own way. Both link kinds point at a name directly under the
  // tree's root, and only the target of LinkToAFile is made.
  enum class Kind { File, ReadOnlyFile, HiddenFile, Directory, LinkToAFile, DanglingLink, Pipe };
  // Relative to the root. Only "in" and "out" exist when the entries are made, so a deeper path
  // needs an earlier Directory entry for its parent.
  std::string path;
  Kind kind = Kind::File;
  std::string bytes = {};
};

struct PlannedTree {
  std::string what;
  std::vector<TreeEntry> entries;
  std::string listing;  // the bytes of in/files.bbs
  std::string readMaster = "master.dir";
  std::string outputDir = "out";
  std::string descLen = "46";
  std::vector<std::string> options = {};  // before the arguments, for the plan and the run alike
  // Planned and run as a board runs: the run's user owns the directories, the uploader the
  // entries of INPUTDIR and FILES.BBS.
  bool asTheBoard = false;
  // Before the plan, a run journaled in area.journal beside the directories, killed at that system
  // call (counted from its start): the plan and the run then finish it first.
  std::optional<std::uint64_t> killedAtCall = {};
  // Or, before the plan, that run journaled to its end and its undo killed at that system call:
  // the plan and the run then finish the undo first.
  std::optional<std::uint64_t> undoKilledAtCall = {};
};

std::string Lowered(std::string name) {
  // The cast keeps a negative char out of std::tolower, whose behaviour is undefined for one.
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

// A listing line as a sysop writes one: the name padded to 12 columns, a blank, the description.
std::string Line(const std::string& name, const std::string& description) {
  std::string line = name;
  // Pads a short name and cuts a long one: "A.ZIP" gets 7 blanks, and the description then starts
  // at offset 13.
  line.resize(12, ' ');
  return line + " " + description + "\r\n";
}

// What the plan says the run does.
struct Prediction {
  std::string console;
  std::string numbers;  // the failed copies' numbers, on standard error
  std::vector<std::string> recordSizes;
  // Only the size is foretold. The bytes of the listing are compared just when no rewrite is
  // expected.
  std::uint64_t listingSize = 0;
  bool listingRewritten = false;
  bool masterMade = false;  // the run makes the master directory file
};

// Splits at each line feed and leaves it out; a carriage return before it stays. Empty lines in
// the middle are kept, which Predict needs to find the end of the plan's table, but a final line
// feed adds no empty line: "a\n\nb\n" gives "a", "" and "b".
std::vector<std::string> LinesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}

// Empty when the marker is not there, which callers read as "the plan does not say so". A marker
// at the very end of the text gives the same result.
std::string After(const std::string& text, const std::string& marker) {
  const std::size_t at = text.find(marker);
  return at == std::string::npos ? std::string() : text.substr(at + marker.size());
}

// The leading digits of the text.
std::string Number(const std::string& text) {
  // "12 bytes" gives "12". Text that does not open with a digit gives an empty string, on which
  // std::stoi and std::stoull throw, so a changed wording in the plan shows up as a failed test.
  std::size_t digits = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) ++digits;
  return text.substr(0, digits);
}

std::string WithCrLf(const std::string& text) {
  std::string crlf;
  for (const char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return crlf;
}

// No line end follows this message, so the next console text comes directly after it.
const std::string kMajorError = "\aMajor Error, Could Not Find File Listed In FILES.BBS, File Skiped!";

// The console words of an entry of a stopped run that the run finishes, by the plan's words.
std::string FinishedWords(const std::string& planned) {
  if (planned.starts_with("its copy changed since")) return ", Changed Since, Left As It Is!";
  if (planned.starts_with("copied, never recorded")) return ", Unrecorded Copy Removed.";
  if (planned.find("source deleted now") != std::string::npos) return ", Errased.";
  if (planned.find("source changed since") != std::string::npos) return ", File Changed, Not Errased.";
  if (planned.find("delete refuses it") != std::string::npos) return ", Not Errased, Delete Refused.";
  return ", Line Dropped.";
}

// Adds what a run's passes do, by the plan of them, to the prediction; false when they end the run.
bool PredictPasses(const std::string& plan, Prediction& predicted) {
  if (const std::string report = After(plan, "before any file is moved or recorded"); !report.empty()) {
    const std::string lines = After(report, "Its report:\n");
    const std::size_t end = lines.find("Program Aborted.\n") + 17;
    predicted.console += WithCrLf(lines.substr(0, end));
    return false;
  }
  const std::vector<std::string> lines = LinesOf(plan);
  auto line = std::find(lines.begin(), lines.end(), " Line  Name field    What a run does");
  EXPECT_NE(line, lines.end()) << plan;
  if (line == lines.end()) return false;
  for (++line; line != lines.end() && !line->empty(); ++line) {
    const std::string body = line->substr(7);
    if (body.starts_with("dropped by the rewrite") || body.starts_with("no entry,")) continue;
    // The run's finishing of the stopped run's entry says what it did.
    if (body.substr(14).starts_with("finish: ")) continue;
    const std::string name = body.substr(0, 12);
    const std::string action = body.substr(14);
    const auto copyFailed = [&](const std::string& number) {
      predicted.numbers += " " + number + " \r\n";
      predicted.console += "\aCould Not Copy " + name + ", File Not Moved!";
    };
    if (action.starts_with("move, ")) {
      predicted.recordSizes.push_back(Number(action.substr(6)));
      predicted.console += "Moving: " + name + ", Errased.\r\n";
      if (const std::string ends = After(action, "then its delete ends the run with Error # "); !ends.empty()) {
        predicted.console += testing::WritingReport(std::stoi(Number(ends)));
        return false;
      }
    } else if (action.starts_with("copy over OUTPUTDIR's file, keep the source, ")) {
      predicted.recordSizes.push_back(Number(After(action, "keep the source, ")));
      predicted.console += "Moving: " + name + ", File Already Existed, Not Errased.\r\n";
    } else if (action.starts_with("skip: ")) {
      predicted.console += kMajorError;
    } else if (action.starts_with("copy fails with ")) {
      copyFailed(Number(action.substr(16)));
    } else if (action.starts_with("refuse: a pattern") || action.starts_with("wait: ")) {
      copyFailed(Number(After(action, "(Could Not Copy, ")));
    } else if (action.starts_with("copy, ")) {
      predicted.console += "Moving: " + name + testing::WritingReport(std::stoi(Number(After(action, "Error # "))));
      return false;
    } else {
      EXPECT_TRUE(action.starts_with("leave: ") || action.starts_with("refuse: a name field")) << action;
    }
  }
  if (const std::string ends = After(plan, "then its rewrite ends the run with Error # "); !ends.empty()) {
    predicted.console += testing::WritingReport(std::stoi(Number(ends)));
    return false;
  }
  predicted.listingRewritten = true;
  predicted.listingSize = std::stoull(Number(After(After(plan, "\n  FILES.BBS"), " now, ")));
  return true;
}

Prediction Predict(const std::string& plan, std::uint64_t listingSizeBefore) {
  Prediction predicted;
  predicted.console = testing::kBanner;
  predicted.listingSize = listingSizeBefore;
  predicted.masterMade = plan.find("; not there: a run creates it)") != std::string::npos;
  // First a stopped undo that the run finishes: its lines, as an undo shows them.
  if (const std::string undo = After(plan, "\nUndoing The Run Of "); !undo.empty()) {
    predicted.console += "Undoing The Run Of ";
    for (const std::string& line : LinesOf(undo)) {
      if (line.empty()) break;
      predicted.console += (line.starts_with("Left: ") ? "\a" : "") + line + "\r\n";
    }
  }
  // Then each stopped run the run resumes: what it finishes of its entries begun, then its passes.
  const std::string resumes = "First a run resumes the run that the journal shows stopped since ";
  const std::string own = "Then the run's own:\n";
  std::string rest = plan;
  for (std::size_t at = rest.find(resumes); at != std::string::npos; at = rest.find(resumes)) {
    const std::size_t end = rest.find(own, at);
    const std::string section = rest.substr(at, end - at);
    const std::string since = section.substr(resumes.size(), section.find(", by that run's") - resumes.size());
    predicted.console += "Finishing The Run Stopped Since " + since + "\r\n";
    for (const std::string& line : LinesOf(After(section, "It finishes what that run had begun:\n"))) {
      if (line.empty()) break;
      const std::string words = FinishedWords(line.substr(21));
      predicted.console += (words.ends_with("!") ? "\a" : "") + ("Finished: " + line.substr(7, 12)) + words + "\r\n";
    }
    // A resumed run that ends early with its report ends there; the run goes on, unless it ends too.
    PredictPasses(section, predicted);
    if (end == std::string::npos) return predicted;
    rest = rest.substr(end + own.size());
  }
  PredictPasses(rest, predicted);
  return predicted;
}

// The size columns of the records appended to a master directory file that held before.
std::vector<std::string> RecordSizes(const std::string& before, const std::string& after) {
  std::size_t start = before.size();
  // A Ctrl-Z in the last 128 bytes is where the new records begin, as they are written over it.
  // With "OLD\r\n" and a Ctrl-Z before, 6 bytes in all, reading starts at offset 5, not 6.
  const std::size_t tail = before.size() > 128 ? before.size() - 128 : 0;
  if (const std::size_t ctrlZ = before.find('\x1a', tail); ctrlZ != std::string::npos) start = ctrlZ;
  std::vector<std::string> sizes;
  for (const std::string& line : LinesOf(after.size() > start ? after.substr(start) : "")) {
    // Passes over lines too short to hold the size columns, and those that open with 77 blanks and
    // so carry no name or size.
    if (line.size() < 21 || line.starts_with(std::string(77, ' '))) continue;
    // The size is right-aligned in 7 columns from offset 14: "      4" becomes "4", the form in
    // which Predict takes it from the plan.
    std::string size = line.substr(14, 7);
    size.erase(0, size.find_first_not_of(' '));
    sizes.push_back(size);
  }
  return sizes;
}

class PlanMatchesRun : public ::testing::Test {
 protected:
  // Gives the tree below root to the board's users, and options the run's user.
  void MakeTheBoards(const fs::path& root, testing::RunOptions& options) {
    uploader_ = testing::UploaderUser();
    runner_ = testing::RunUser();
    if (!uploader_ || !runner_) GTEST_SKIP() << "no users of the board's kind can be made here (not root)";
    for (const auto& item : fs::recursive_directory_iterator(root)) {
      const bool upload = fs::relative(item.path(), root).string().starts_with("in/");
      const testing::TestUser& owner = upload && !item.is_directory() ? *uploader_ : *runner_;
      ASSERT_EQ(::lchown(item.path().c_str(), owner.uid, owner.gid), 0);
    }
    ASSERT_EQ(::chown(root.c_str(), runner_->uid, runner_->gid), 0);
    fs::permissions(root, fs::perms(0755));
    fs::permissions(root / "in", fs::perms(0777));
    fs::permissions(root / "in/files.bbs", fs::perms(0666));
    options.user = &*runner_;
  }

  std::optional<testing::TestUser> uploader_;
  std::optional<testing::TestUser> runner_;

  void Check(const PlannedTree& tree) {
    SCOPED_TRACE(tree.what);
    const testing::TempDir root;
    fs::create_directory(root.path() / "in");
    fs::create_directory(root.path() / "out");
    for (const TreeEntry& entry : tree.entries) {
      const fs::path path = root.path() / entry.path;
      switch (entry.kind) {
        case TreeEntry::Kind::File:
        case TreeEntry::Kind::ReadOnlyFile:
          WriteFileBytes(path, entry.bytes);
          if (entry.kind == TreeEntry::Kind::ReadOnlyFile) ::chmod(path.c_str(), 0444);
          break;
        case TreeEntry::Kind::HiddenFile:
          WriteFileBytes(path, entry.bytes);
          // Where the file system has no user attributes, it is an ordinary file.
          (void)::setxattr(path.c_str(), "user.DOSATTRIB", "0x22", 4, 0);
          break;
        case TreeEntry::Kind::Directory:
          fs::create_directory(path);
          break;
        case TreeEntry::Kind::LinkToAFile:
          WriteFileBytes(root.path() / "elsewhere", "linked to");
          fs::create_symlink(root.path() / "elsewhere", path);
          break;
        case TreeEntry::Kind::DanglingLink:
          fs::create_symlink(root.path() / "nowhere", path);
          break;
        case TreeEntry::Kind::Pipe:
          ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
          break;
      }
    }
    WriteFileBytes(root.path() / "in/files.bbs", tree.listing);
    testing::RunOptions options;
    if (tree.asTheBoard) MakeTheBoards(root.path(), options);
    if (tree.killedAtCall || tree.undoKilledAtCall) {
      // The same command line with the paths made whole, as the killed run is started elsewhere.
      std::vector<std::string> killed = tree.options;
      for (std::string& option : killed) {
        if (option == "area.journal") option = (root.path() / option).string();
      }
      for (const std::string& argument : {std::string("in"), tree.outputDir, tree.readMaster}) {
        killed.push_back((root.path() / argument).string());
      }
      killed.insert(killed.end(), {tree.descLen, "004"});
      std::uint64_t calls = 0;
      if (tree.killedAtCall) {
        std::ignore = testing::RunKilledAtCall(killed, [&](long) { return ++calls == *tree.killedAtCall; }, options.user);
      } else {
        testing::RunOptions asTheRun = options;
        asTheRun.workingDirectory.clear();
        ASSERT_NE(testing::RunKovalix(killed, asTheRun).exitCode, -1);
        std::ignore = testing::RunKilledAtCall({"--undo", (root.path() / "area.journal").string()},
                                               [&](long) { return ++calls == *tree.undoKilledAtCall; }, options.user);
      }
    }
    const std::string listingBefore = ReadFileBytes(root.path() / "in/files.bbs");
    const fs::path master = root.path() / tree.readMaster;
    // The run finds the master directory file by its name ignoring case, and makes it upper case;
    // a link that leads nowhere is none.
    const auto masterFile = [&]() -> std::optional<fs::path> {
      for (const auto& entry : fs::directory_iterator(master.parent_path())) {
        if (Lowered(entry.path().filename().string()) == Lowered(master.filename().string()) && entry.exists()) {
          return entry.path();
        }
      }
      return std::nullopt;
    };
    const std::optional<fs::path> masterBeforeRun = masterFile();
    const std::string masterBefore =
        masterBeforeRun && fs::is_regular_file(*masterBeforeRun) ? ReadFileBytes(*masterBeforeRun) : "";
    std::vector<std::string> arguments = tree.options;
    arguments.insert(arguments.end(), {"in", tree.outputDir, tree.readMaster, tree.descLen, "004"});
    options.workingDirectory = root.path();

    std::vector<std::string> dryRun = arguments;
    dryRun.insert(dryRun.begin(), "--dry-run");
    const std::string before = testing::TreeSnapshot(root.path());
    const testing::ProgramRun planned = testing::RunKovalix(dryRun, options);
    const std::string& plan = planned.standardOutput;
    ASSERT_EQ(testing::TreeSnapshot(root.path()), before) << plan;
    const Prediction predicted = Predict(plan, listingBefore.size());

    const testing::ProgramRun run = testing::RunKovalix(arguments, options);
    EXPECT_EQ(run.exitCode, planned.exitCode) << plan;
    EXPECT_EQ(run.standardOutput, predicted.console) << plan;
    EXPECT_EQ(run.standardError, predicted.numbers) << plan;
    const std::optional<fs::path> masterAfter = masterFile();
    EXPECT_EQ(!masterBeforeRun && masterAfter, predicted.masterMade) << plan;
    if (masterAfter && fs::is_regular_file(*masterAfter)) {
      // Not where a finished undo took records out, or the master file away, before the run's own:
      // the console's lines say what the run recorded then.
      if (plan.find("\nUndoing The Run Of ") == std::string::npos) {
        EXPECT_EQ(RecordSizes(masterBefore, ReadFileBytes(*masterAfter)), predicted.recordSizes) << plan;
      }
    }
    const std::string listing = ReadFileBytes(root.path() / "in/files.bbs");
    EXPECT_EQ(listing.size(), predicted.listingSize) << plan;
    if (!predicted.listingRewritten) {
      EXPECT_EQ(listing, listingBefore) << plan;
    }
  }
};

using Kind = TreeEntry::Kind;

// Each kind of line outcome, each way a run ends, and each tree in which a plan made beside the
// run could go its own way.
TEST_F(PlanMatchesRun, InEachTreeOfTheTable) {
  const std::string longDescription(46, 'D');
  const PlannedTree trees[] = {
      {"every kind of line",
       {{"in/move.zip", Kind::File, "12345"},
        {"in/both.zip", Kind::File, "22"},
        {"out/both.zip", Kind::File, "9"},
        {"out/onlyout.zip", Kind::File, "1"},
        {"in/sub", Kind::Directory},
        {"in/wild1.zip", Kind::File, "w"},
        {"in/long.txt", Kind::File, "long"}},
       Line("MOVE.ZIP", "Moved") + Line("BOTH.ZIP", "Copied over") + "-- a header\r\n\r\n" +
           Line("ONLYOUT.ZIP", "Skipped") + Line("GONE.ZIP", "Left") + Line("SUB\\X.ZIP", "Refused") +
           Line("WILD?.ZIP", "A pattern") + Line("SUB", "A directory") + Line("LONG.TXT", longDescription)},
      {"case twins, both listed (1)",
       {{"in/FOO.ZIP", Kind::File, "one"}, {"in/foo.zip", Kind::File, "two!"}},
       Line("FOO.ZIP", "one") + Line("FOO.ZIP", "two")},
      {"a pattern whose only match an earlier line moved (2)",
       {{"in/ab.zip", Kind::File, "ab"}},
       Line("AB.ZIP", "first") + Line("A?.ZIP", "then")},
      {"the manager's device name (3)", {{"in/EMMXXXX0", Kind::File, "emm"}}, Line("EMMXXXX0", "a device")},
      {"OUTPUTDIR on a drive with no mapping (4)",
       {{"in/a.zip", Kind::File, "a"}, {"in/b.zip", Kind::File, "bb"}},
       Line("A.ZIP", "a") + Line("B.ZIP", "b"),
       "master.dir",
       "Q:\\OUT"},
      {"READMASTER a dangling link of its spelling (5)",
       {{"in/a.zip", Kind::File, "a"}, {"MASTER.DIR", Kind::DanglingLink}},
       Line("A.ZIP", "a")},
      {"READMASTER a dangling link in another case (6)",
       {{"in/a.zip", Kind::File, "a"}, {"master.dir", Kind::DanglingLink}},
       Line("A.ZIP", "a")},
      {"more than 1,000 entries and no master file (7)",
       {},
       [] {
         std::string many;
         // One line more than the 1,000 in the case's name. The tree holds no A.ZIP, so no line
         // has a file to move.
         for (int i = 0; i < 1001; ++i) many += Line("A.ZIP", "again");
         return many;
       }()},
      {"the master file listed (8)",
       {{"in/a.zip", Kind::File, "a"}, {"in/MASTER.DIR", Kind::File, "OLD RECORD\r\n"}},
       Line("A.ZIP", "a") + Line("MASTER.DIR", "the master"),
       "in/master.dir"},
      {"the master file listed, not there before (8)",
       {{"in/a.zip", Kind::File, "a"}},
       Line("A.ZIP", "a") + Line("MASTER.DIR", "the master"),
       "in/master.dir"},
      {"a name listed twice with its file in both directories",
       {{"in/twice.zip", Kind::File, "30"}, {"out/twice.zip", Kind::File, "99"}},
       Line("TWICE.ZIP", "first") + Line("TWICE.ZIP", "second")},
      {"a name listed twice, its file in INPUTDIR only",
       {{"in/twice.zip", Kind::File, "30"}},
       Line("TWICE.ZIP", "first") + Line("TWICE.ZIP", "second")},
      {"a read-only source",
       {{"in/ro.zip", Kind::ReadOnlyFile, "r"}, {"in/b.zip", Kind::File, "b"}},
       Line("RO.ZIP", "read-only") + Line("B.ZIP", "not reached")},
      {"the listing listed", {{"in/a.zip", Kind::File, "a"}}, Line("A.ZIP", "a") + Line("FILES.BBS", "itself")},
      {"no file to copy or to replace",
       {{"in/link.zip", Kind::DanglingLink},
        {"in/pipe.zip", Kind::Pipe},
        {"in/onpipe.zip", Kind::File, "p"},
        {"out/onpipe.zip", Kind::Pipe},
        {"in/guard.zip", Kind::File, "g"},
        {"out/guard.zip", Kind::ReadOnlyFile, "G"}},
       Line("LINK.ZIP", "") + Line("PIPE.ZIP", "") + Line("ONPIPE.ZIP", "") + Line("GUARD.ZIP", "")},
      {"INPUTDIR as OUTPUTDIR", {{"in/a.zip", Kind::File, "a"}}, Line("A.ZIP", "a"), "master.dir", "in"},
      {"the master file in OUTPUTDIR under a listed name",
       {{"in/m.dir", Kind::File, "in"}, {"out/M.DIR", Kind::File, "MASTER\r\n\x1a"}},
       Line("M.DIR", "the master's name"),
       "out/m.dir"},
      {"a master file that ends with a Ctrl-Z",
       {{"in/a.zip", Kind::File, "a"}, {"master.dir", Kind::File, "OLD\r\n\x1a"}},
       Line("A.ZIP", "a"),
       "master.dir",
       "out",
       "44"},
  };
  for (const PlannedTree& tree : trees) Check(tree);
}

// Trees drawn from a few names, each in one, both or neither directory, in either case, now and
// then a case twin beside it, or no ordinary file but a directory, a link, a pipe, a read-only or a
// hidden one; listed in any order, some twice, and OUTPUTDIR now and then INPUTDIR itself. With the
// sysop's options, the plan and the run keep lines and tell their exit status, and the listing
// has continuation lines and a Ctrl-Z tail now and then.
PlannedTree GeneratedTree(std::uint32_t seed, bool sysopOptions = false) {
  // The seed fixes the sequence of draws, so a seed shown in a failure brings its tree back in the
  // same build. All draws share this generator: one added or moved changes everything drawn after
  // it.
  std::mt19937 random(seed);
  const auto chance = [&](int percent) { return static_cast<int>(random() % 100) < percent; };
  const auto pick = [&](const auto& choices) { return choices[random() % std::size(choices)]; };
  const char* const names[] = {"A.ZIP", "B.TXT", "AB.ZIP", "C", "MASTER.DIR", "D.ZIP"};
  // "A?.ZIP" is a pattern that matches AB.ZIP, FILES.BBS is the listing itself, and no tree ever
  // holds an E.ZIP.
  const char* const listed[] = {"A.ZIP", "B.TXT", "AB.ZIP", "C", "MASTER.DIR", "D.ZIP", "A?.ZIP", "FILES.BBS", "E.ZIP"};
  const Kind kinds[] = {Kind::Directory,   Kind::ReadOnlyFile, Kind::HiddenFile,
                        Kind::LinkToAFile, Kind::DanglingLink, Kind::Pipe};
  PlannedTree tree;
  tree.what = "generated tree, seed " + std::to_string(seed);
  for (const char* name : names) {
    for (const char* directory : {"in/", "out/"}) {
      // Drawn separately for each directory: a name is in both in about 16 of 100 trees and in
      // neither in about 36.
      if (!chance(40)) continue;
      std::string hostName = name;
      if (chance(50)) hostName = Lowered(hostName);
      const Kind kind = chance(25) ? pick(kinds) : Kind::File;
      tree.entries.push_back({directory + hostName, kind, std::string(random() % 60, 'x')});
      // Now and then a twin beside it.
      if (chance(10) && hostName != Lowered(hostName)) {
        tree.entries.push_back({directory + Lowered(hostName), Kind::File, "twin"});
      }
    }
  }
  const int lines = 1 + static_cast<int>(random() % 6);
  for (int i = 0; i < lines; ++i) {
    if (chance(10)) tree.listing += "-- a header line\r\n";
    // Descriptions run from 0 to 49 characters, so some are longer than either description length,
    // 44 or 46.
    tree.listing += Line(pick(listed), std::string(random() % 50, 'd'));
    // Without the options this makes no draw, so one seed gives the same entries in both tests but
    // may give different listings.
    if (sysopOptions && chance(30)) tree.listing += pick(std::array{" continued\r\n", "\tcontinued\r\n", "| more\r\n"});
  }
  if (sysopOptions) {
    tree.options = {"--keep-lines", "--exit-status"};
    if (chance(20)) tree.listing += "\x1a old tail\r\n";
  }
  // With "in/master.dir" the master file can itself be a listed file, and "out/a.zip" is the name
  // a listed A.ZIP is copied to.
  const char* const masters[] = {"master.dir", "in/master.dir", "out/master.dir", "out/a.zip"};
  tree.readMaster = pick(masters);
  if (chance(10)) tree.outputDir = "in";
  tree.descLen = chance(50) ? "46" : "44";
  return tree;
}

TEST_F(PlanMatchesRun, InGeneratedTrees) {
  constexpr std::uint32_t kTrees = 120;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    const PlannedTree tree = GeneratedTree(seed);
    Check(tree);
    // Stops at the first tree that fails, whose seed is in the trace, so later trees do not bury
    // it.
    if (HasFailure()) break;
  }
}

TEST_F(PlanMatchesRun, InGeneratedTreesWithLinesKeptAndTheExitStatus) {
  constexpr std::uint32_t kTrees = 60;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    // Seeds 1 to 60 repeat the directory entries of the first 60 trees of the test above, now with
    // the options in force.
    const PlannedTree tree = GeneratedTree(seed, true);
    Check(tree);
    if (HasFailure()) break;
  }
}

// Generated trees as a board runs them, the uploads another user's than the run's, taken as they
// are (--settle 0) or only once at rest, now and then with the sysop's options.
TEST_F(PlanMatchesRun, InGeneratedTreesAsTheBoard) {
  constexpr std::uint32_t kTrees = 40;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    PlannedTree tree = GeneratedTree(seed, seed % 3 == 0);
    tree.what += ", as the board";
    tree.asTheBoard = true;
    if (seed % 4 != 0) tree.options.insert(tree.options.end(), {"--settle", "0"});
    Check(tree);
    if (HasFailure() || IsSkipped()) break;
  }
}

// Trees as a journaled run killed at a system call drawn from the seed left them, with the sysop's
// options now and then: the plan says what the run finishes of it first, and what it does then.
TEST_F(PlanMatchesRun, AfterAJournaledRunKilledOnTheWay) {
  constexpr std::uint32_t kTrees = 40;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    PlannedTree tree = GeneratedTree(seed, seed % 2 == 0);
    tree.what += ", killed";
    tree.options.insert(tree.options.end(), {"--journal", "area.journal"});
    // Now and then as a board runs it, the uploads another user's, taken as they are.
    if (seed % 3 == 0) {
      tree.what += ", as the board";
      tree.asTheBoard = true;
      tree.options.insert(tree.options.end(), {"--settle", "0"});
    }
    tree.killedAtCall = 40 + std::mt19937(seed)() % 200;
    Check(tree);
    if (HasFailure() || IsSkipped()) break;
  }
}

// Trees whose journaled run was taken back by an undo killed at a system call drawn from the seed:
// the plan says what the run finishes of the undo first, and plans its own passes on the tree as
// that finishing leaves it.
TEST_F(PlanMatchesRun, AfterAnUndoKilledOnTheWay) {
  constexpr std::uint32_t kTrees = 40;
  for (std::uint32_t seed = 1; seed <= kTrees; ++seed) {
    PlannedTree tree = GeneratedTree(seed, seed % 2 == 0);
    tree.what += ", its undo killed";
    tree.options.insert(tree.options.end(), {"--journal", "area.journal"});
    tree.undoKilledAtCall = 1 + std::mt19937(seed)() % 60;
    Check(tree);
    if (HasFailure() || IsSkipped()) break;
  }
}

}  // namespace
}  // namespace kovalix
