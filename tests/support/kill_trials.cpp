// The kill trials: the tree planned from the seed and made, each run traced and killed at its drawn
// stop, and every check of the tree after the kill and after the second run.
#include "tests/support/kill_trials.h"

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <optional>
#include <random>
#include <set>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "platform/host/copy_destination.h"
#include "tests/support/traced_run.h"

namespace kovalix::testing {
namespace {

namespace fs = std::filesystem;

// Every source carries this time (an even second, so the DOS stamp keeps it exactly); a whole copy
// that is in place must carry it too. Files OUTPUTDIR held before carry another.
constexpr std::time_t kSourceTime = 1623752430;
constexpr std::time_t kOldOutputTime = 1500000000;
// The DESCLEN and FILEAREA of the first run; a journaled trial's second run may take the others.
const std::string kDescriptionLengthText = "44";
const std::string kFileArea = "004";
const std::string kOtherDescriptionLengthText = "40";
const std::string kOtherFileArea = "005";
// A line of FILES.BBS that is no entry: the DOS program's rewrite drops it, --keep-lines keeps it.
const std::string kHeaderLine = "-- KILL TRIAL AREA --\r\n";
const std::string kListingName = "FILES.BBS";

enum class EntryKind {
  InputOnly,     // waits in INPUTDIR alone: a run moves it
  AlsoInOutput,  // OUTPUTDIR holds other bytes under its name: a run copies over them, source kept
  Missing,       // in neither directory: never touched, its line kept
};

struct PlannedEntry {
  std::string listedName;  // upper case, as the listing and the records spell it
  std::string hostName;    // as INPUTDIR (and OUTPUTDIR, for AlsoInOutput) spell it: lower case
  EntryKind kind = EntryKind::InputOnly;
  std::string description;
  std::string bytes;      // the source's
  std::string oldOutput;  // AlsoInOutput: what OUTPUTDIR held before
};

struct HostBytes {
  std::string hostName;
  std::string bytes;
};

struct TreePlan {
  std::vector<PlannedEntry> entries;  // in listing order
  std::vector<HostBytes> unlistedInput;
  HostBytes unrelatedOutput;
  std::string listing;
  std::string oldMaster;
};

std::string Upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string PseudoRandomBytes(std::size_t size, std::uint64_t seed) {
  std::string bytes(size, '\0');
  std::uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (std::size_t i = 0; i < size; i += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) bytes[i + k] = static_cast<char>(state >> (8 * k));
  }
  return bytes;
}

// The master directory record of a 12-column name field with a short description, as the import
// writes it on a day whose MM-DD-YY text is date.
std::string SizeField(std::size_t size) {
  std::string field = std::to_string(size);
  if (field.size() <= 7) return std::string(7 - field.size(), ' ') + field;
  return "%" + field;
}

std::string MasterRecord(const std::string& listedName, std::size_t size, const std::string& date,
                         const std::string& description, const std::string& descLength = kDescriptionLengthText,
                         const std::string& fileArea = kFileArea) {
  std::string nameField = listedName;
  nameField.resize(12, ' ');
  std::string record =
      nameField + "  " + SizeField(size) + "  " + date + "  " + description.substr(0, std::stoul(descLength));
  if (record.size() <= 77) {
    record.append(77 - record.size(), ' ');
  } else {
    record += "\r\n" + std::string(77, ' ');
  }
  return record + fileArea + "\r\n";
}

std::string ListingLine(const PlannedEntry& entry) {
  std::string nameField = entry.listedName;
  nameField.resize(12, ' ');
  return nameField + " " + entry.description + "\r\n";
}

TreePlan PlanTree(const KillTrialSettings& settings) {
  std::mt19937 random(settings.seed);
  TreePlan plan;
  std::uniform_real_distribution<double> smallExponent(0, std::log(1024.0 * 1024.0));
  std::uniform_int_distribution<std::size_t> largeSize(6u << 20, 10u << 20);
  const int largeEvery = settings.largeFiles > 0 ? std::max(1, settings.listedFiles / settings.largeFiles) : 0;
  std::uint64_t seed = settings.seed;
  for (int i = 0; i < settings.listedFiles; ++i) {
    PlannedEntry entry;
    char name[16];
    std::snprintf(name, sizeof name, "F%03d.DAT", i);
    entry.listedName = name;
    entry.hostName = Lower(name);
    entry.description = "KILL TEST FILE " + std::to_string(i);
    // Some descriptions are longer than DESCLEN, so that its record shows which run wrote it.
    if (i % 10 == 5) entry.description += ", A DESCRIPTION THAT EVERY DESCLEN CUTS SHORT";
    std::size_t size = static_cast<std::size_t>(std::exp(smallExponent(random))) - 1;
    if (i == 1) size = 0;
    if (i == 2) size = 61'440;
    if (i == 3) size = 61'441;
    if (largeEvery > 0 && i % largeEvery == largeEvery / 2 && i / largeEvery < settings.largeFiles) {
      size = largeSize(random);
    }
    entry.bytes = PseudoRandomBytes(size, ++seed);
    plan.entries.push_back(std::move(entry));
  }
  // A few entries of the other kinds, spread through the listing so that kills find them at every
  // stage of the pass.
  for (int i = 0; i < 5; ++i) {
    PlannedEntry twin;
    twin.listedName = "B0" + std::to_string(i) + ".ZIP";
    twin.hostName = Lower(twin.listedName);
    twin.kind = EntryKind::AlsoInOutput;
    twin.description = "ALSO IN OUTPUTDIR " + std::to_string(i);
    twin.bytes = PseudoRandomBytes(100'000 + 7 * i, ++seed);
    twin.oldOutput = PseudoRandomBytes(50'000 + 3 * i, ++seed);
    PlannedEntry missing;
    missing.listedName = "M0" + std::to_string(i) + ".ARC";
    missing.kind = EntryKind::Missing;
    missing.description = "IN NEITHER DIRECTORY " + std::to_string(i);
    const std::size_t at = std::min(plan.entries.size(), plan.entries.size() * (2 * i + 1) / 10);
    plan.entries.insert(plan.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(missing));
    plan.entries.insert(plan.entries.begin() + static_cast<std::ptrdiff_t>(at), std::move(twin));
  }
  for (int i = 0; i < 3; ++i) {
    plan.unlistedInput.push_back({"unlisted" + std::to_string(i) + ".txt", PseudoRandomBytes(1000 + i, ++seed)});
  }
  plan.unrelatedOutput = {"old.zip", PseudoRandomBytes(4096, ++seed)};
  plan.listing = kHeaderLine;
  for (const PlannedEntry& entry : plan.entries) plan.listing += ListingLine(entry);
  plan.oldMaster = MasterRecord("OLD1.ZIP", 1234, "01-02-91", "AN EARLIER IMPORT") +
                   MasterRecord("OLD2.ZIP", 56789, "01-02-91", "ANOTHER ONE");
  return plan;
}

[[noreturn]] void Fail(const std::string& what) { throw std::runtime_error("kill trials: " + what); }

void WriteHostFile(const fs::path& path, const std::string& bytes, std::time_t time) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot create " + path.string());
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) Fail("cannot write " + path.string());
    done += static_cast<std::size_t>(count);
  }
  const timespec times[2] = {{time, 0}, {time, 0}};
  if (::futimens(fd, times) != 0) Fail("cannot stamp " + path.string());
  ::close(fd);
}

std::string ReadHostFile(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat facts {};
  if (fd < 0 || ::fstat(fd, &facts) != 0) Fail("cannot read " + path.string());
  std::string bytes(static_cast<std::size_t>(facts.st_size), '\0');
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t count = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (count < 0) Fail("cannot read " + path.string());
    if (count == 0) break;
    done += static_cast<std::size_t>(count);
  }
  ::close(fd);
  bytes.resize(done);
  return bytes;
}

struct Tree {
  fs::path root;
  fs::path in() const { return root / "in"; }
  fs::path out() const { return root / "out"; }
  fs::path master() const { return root / "master.dir"; }
  fs::path listing() const { return in() / "files.bbs"; }
};

void PrepareTree(const Tree& tree, const TreePlan& plan) {
  fs::remove_all(tree.root);
  fs::create_directories(tree.in());
  fs::create_directories(tree.out());
  for (const PlannedEntry& entry : plan.entries) {
    if (entry.kind == EntryKind::Missing) continue;
    WriteHostFile(tree.in() / entry.hostName, entry.bytes, kSourceTime);
    if (entry.kind == EntryKind::AlsoInOutput) {
      WriteHostFile(tree.out() / entry.hostName, entry.oldOutput, kOldOutputTime);
    }
  }
  for (const HostBytes& file : plan.unlistedInput) WriteHostFile(tree.in() / file.hostName, file.bytes, kSourceTime);
  WriteHostFile(tree.out() / plan.unrelatedOutput.hostName, plan.unrelatedOutput.bytes, kOldOutputTime);
  WriteHostFile(tree.listing(), plan.listing, kSourceTime);
  WriteHostFile(tree.master(), plan.oldMaster, kOldOutputTime);
}

// Whether a run is traced: stopped before it starts the binary, then at each of its system calls
// that may change the host.
enum class Trace { No, Yes };

// One run of the binary with the arguments, standard output and error into the console file.
pid_t StartProgram(const KillTrialSettings& settings, const std::vector<std::string>& options,
                   std::vector<std::string> arguments, const fs::path& console, Trace trace) {
  std::vector<std::string> words{settings.binary.string()};
  words.insert(words.end(), options.begin(), options.end());
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  // Untraced runs keep the whole environment, a sanitized binary's leak check included.
  std::vector<std::string> variables;
  if (trace == Trace::Yes) {
    variables = TracedEnvironment();
  } else {
    for (char** variable = environ; *variable != nullptr; ++variable) variables.emplace_back(*variable);
  }
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const pid_t child = ::fork();
  if (child < 0) Fail("fork failed");
  if (child == 0) {
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open(console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || output < 0) ::_exit(126);
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    if (trace == Trace::Yes && !BecomeTracedChild()) ::_exit(125);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  return child;
}

// What a run is given beside the tree: its options, DESCLEN and FILEAREA.
struct RunForm {
  std::vector<std::string> options;
  std::string descLength = kDescriptionLengthText;
  std::string fileArea = kFileArea;

  [[nodiscard]] bool KeepsLines() const { return std::ranges::find(options, "--keep-lines") != options.end(); }
  [[nodiscard]] std::string Text() const {
    std::string text;
    for (const std::string& option : options) text += option + " ";
    return text + descLength + " " + fileArea;
  }
};

// A journaled trial's second run: the first run's form with --keep-lines, DESCLEN and FILEAREA each
// drawn anew, so that it finishes the killed run by rules other than its own.
RunForm DrawSecondForm(const KillTrialSettings& settings, std::mt19937_64& random) {
  RunForm form{settings.options};
  const std::uint64_t draw = random();
  if ((draw & 1) != 0) {
    const auto kept = std::ranges::find(form.options, "--keep-lines");
    if (kept != form.options.end()) {
      form.options.erase(kept);
    } else {
      form.options.insert(form.options.begin(), "--keep-lines");
    }
  }
  if ((draw & 2) != 0) form.descLength = kOtherDescriptionLengthText;
  if ((draw & 4) != 0) form.fileArea = kOtherFileArea;
  return form;
}

// One run of the binary on the tree.
pid_t StartRun(const KillTrialSettings& settings, const Tree& tree, const fs::path& console, Trace trace,
               const RunForm& form) {
  return StartProgram(settings, form.options,
                      {tree.in().string(), tree.out().string(), tree.master().string(), form.descLength, form.fileArea},
                      console, trace);
}

pid_t StartRun(const KillTrialSettings& settings, const Tree& tree, const fs::path& console, Trace trace) {
  return StartRun(settings, tree, console, trace, RunForm{settings.options});
}

int Reap(pid_t child) {
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid failed");
  }
  return status;
}

[[nodiscard]] bool EndedWell(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// A whole run; false when it did not end with exit code 0.
bool RunToEnd(const KillTrialSettings& settings, const Tree& tree, const fs::path& console,
              const std::optional<RunForm>& form = std::nullopt) {
  return EndedWell(Reap(StartRun(settings, tree, console, Trace::No, form.value_or(RunForm{settings.options}))));
}

struct HostFile {
  std::string hostName;
  std::string bytes;
  std::time_t modified = 0;
  long modifiedNanoseconds = 0;
};

// A directory's entries by their upper-cased names; whatever is no regular file, or a second
// name that differs only in case, is a stray. A leftover name is the moment of a file that takes
// the place of another: Linux cannot give an unnamed file a name that is taken, so it gets a name
// of its own first, which a kill can leave behind and the next run removes.
struct DirectoryState {
  std::map<std::string, HostFile> files;
  std::vector<std::string> strays;
  std::vector<std::string> leftovers;
};

DirectoryState ReadDirectory(const fs::path& directory) {
  DirectoryState state;
  for (const auto& item : fs::directory_iterator(directory)) {
    const std::string hostName = item.path().filename().string();
    if (hostName.starts_with(kLeftoverPrefix)) {
      state.leftovers.push_back(hostName);
      continue;
    }
    struct stat facts {};
    if (::lstat(item.path().c_str(), &facts) != 0 || !S_ISREG(facts.st_mode)) {
      state.strays.push_back(hostName + " (not a regular file)");
      continue;
    }
    HostFile file{hostName, ReadHostFile(item.path()), facts.st_mtim.tv_sec, facts.st_mtim.tv_nsec};
    if (!state.files.emplace(Upper(hostName), std::move(file)).second) state.strays.push_back(hostName);
  }
  return state;
}

std::string Describe(const std::string& bytes) { return std::to_string(bytes.size()) + " bytes"; }

// Whether the tree is one a kill left, whose leftover names the next run removes, or one that a
// run left at its end, where a leftover name is a stray.
enum class RunEnd { Killed, Ended };

// The tree as one run left it, checked against the plan and against the tree before that run.
class TreeCheck {
 public:
  TreeCheck(const TreePlan& plan, const Tree& tree, RunEnd end, std::string listingBefore, std::string masterBefore)
      : plan_(plan),
        end_(end),
        input_(ReadDirectory(tree.in())),
        output_(ReadDirectory(tree.out())),
        listingBefore_(std::move(listingBefore)),
        masterBefore_(std::move(masterBefore)),
        master_(ReadHostFile(tree.master())) {
    for (const auto& item : fs::directory_iterator(tree.root)) {
      if (item.path() != tree.in() && item.path() != tree.out() && item.path() != tree.master()) {
        Report("stray file", "beside the master directory file: " + item.path().filename().string());
      }
    }
    for (const PlannedEntry& entry : plan_.entries) entries_[entry.listedName] = &entry;
    if (const auto listing = input_.files.find(kListingName); listing != input_.files.end()) {
      listing_ = listing->second.bytes;
    }
  }

  // The run finished a killed one first (a journaled run): its new listing also lacks the lines of
  // the entries the killed run recorded.
  void FinishesTheKilledRun() { finishesKilledRun_ = true; }
  // Every rewrite the tree has had kept the lines that are no entries (--keep-lines).
  void KeepsOtherLines(bool keeps) { keepsOtherLines_ = keeps; }

  void CheckAll() {
    CheckMaster();
    CheckInput();
    CheckOutput();
    CheckEntries();
    CheckListing();
  }

  [[nodiscard]] const std::vector<std::pair<std::string, std::string>>& Failures() const { return failures_; }
  [[nodiscard]] const std::string& Listing() const { return listing_; }
  [[nodiscard]] const std::string& MasterBytes() const { return master_; }
  [[nodiscard]] bool ListingRewritten() const { return listingRewritten_; }
  [[nodiscard]] bool ListingIsNew() const { return listingIsNew_; }
  [[nodiscard]] int Records(const std::string& listedName) const {
    const auto found = records_.find(listedName);
    return found == records_.end() ? 0 : found->second;
  }
  [[nodiscard]] std::size_t Leftovers() const { return input_.leftovers.size() + output_.leftovers.size(); }
  [[nodiscard]] bool InInput(const PlannedEntry& entry) const { return input_.files.contains(entry.listedName); }
  [[nodiscard]] bool CopyInOutput(const PlannedEntry& entry) const {
    const auto found = output_.files.find(entry.listedName);
    return found != output_.files.end() && found->second.bytes == entry.bytes;
  }
  // The listed names the kept listing still holds.
  [[nodiscard]] std::set<std::string> ListedNames() const {
    std::set<std::string> names;
    for (const std::string& line : Lines(listing_)) names.insert(NameOfLine(line));
    return names;
  }

 private:
  void Report(const std::string& check, const std::string& detail) { failures_.emplace_back(check, detail); }

  void ReportStrays(const std::string& where, const DirectoryState& directory) {
    for (const std::string& stray : directory.strays) Report("stray file", where + ": " + stray);
    if (end_ == RunEnd::Killed) return;
    for (const std::string& leftover : directory.leftovers) Report("stray file", where + ": " + leftover);
  }

  static std::vector<std::string> Lines(const std::string& listing) {
    std::vector<std::string> lines;
    for (std::size_t start = 0; start < listing.size();) {
      const std::size_t end = listing.find("\r\n", start);
      const std::size_t stop = end == std::string::npos ? listing.size() : end + 2;
      lines.push_back(listing.substr(start, stop - start));
      start = stop;
    }
    return lines;
  }
  static std::string NameOfLine(const std::string& line) {
    std::string name = line.substr(0, 12);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
  }

  // The master directory file is what it held before the trial, then whole records of listed
  // files, each with its file's size, and nothing else. Past a torn record the records that follow
  // are still counted, so that one fault is reported once.
  void CheckMaster() {
    if (!master_.starts_with(masterBefore_)) {
      Report("master file", "the bytes it held before the run changed");
      return;
    }
    for (std::size_t at = plan_.oldMaster.size(); at < master_.size();) {
      const std::size_t length = RecordLengthAt(at);
      if (length > 0) {
        const std::string name = NameOfLine(master_.substr(at, 12));
        ++records_[name];
        if (at >= masterBefore_.size()) recordedThisRun_.insert(name);
        at += length;
        continue;
      }
      Report("master file", "no whole record at byte " + std::to_string(at) + " of " + std::to_string(master_.size()) +
                                " (" + master_.substr(at, 12) + ")");
      do {
        ++at;
      } while (at < master_.size() && RecordLengthAt(at) == 0);
    }
  }

  // The length of the whole record of a listed file that begins at this byte, or 0.
  [[nodiscard]] std::size_t RecordLengthAt(std::size_t at) const {
    const auto entry = entries_.find(NameOfLine(master_.substr(at, 12)));
    if (entry == entries_.end() || entry->second->kind == EntryKind::Missing) return 0;
    const PlannedEntry& planned = *entry->second;
    const std::size_t dateAt = at + 12 + 2 + SizeField(planned.bytes.size()).size() + 2;
    if (dateAt + 8 > master_.size()) return 0;
    const std::string date = master_.substr(dateAt, 8);
    if (date[2] != '-' || date[5] != '-') return 0;
    for (const std::string& descLength : {kDescriptionLengthText, kOtherDescriptionLengthText}) {
      for (const std::string& fileArea : {kFileArea, kOtherFileArea}) {
        const std::string record =
            MasterRecord(planned.listedName, planned.bytes.size(), date, planned.description, descLength, fileArea);
        if (master_.compare(at, record.size(), record) == 0) return record.size();
      }
    }
    return 0;
  }

  // INPUTDIR holds the listing, the unlisted files and the sources not yet moved, all unchanged.
  void CheckInput() {
    ReportStrays("INPUTDIR", input_);
    std::map<std::string, const std::string*> expected;
    for (const PlannedEntry& entry : plan_.entries) {
      if (entry.kind != EntryKind::Missing) expected[entry.listedName] = &entry.bytes;
    }
    for (const HostBytes& file : plan_.unlistedInput) {
      expected[Upper(file.hostName)] = &file.bytes;
      if (!input_.files.contains(Upper(file.hostName))) Report("bytes lost", "unlisted INPUTDIR file " + file.hostName);
    }
    for (const auto& [name, file] : input_.files) {
      if (name == kListingName) continue;
      const auto wanted = expected.find(name);
      if (wanted == expected.end()) {
        Report("stray file", "INPUTDIR: " + file.hostName);
      } else if (file.bytes != *wanted->second) {
        Report("source changed", "INPUTDIR: " + file.hostName + ", " + Describe(file.bytes));
      }
    }
  }

  // OUTPUTDIR holds, under listed names, whole stamped copies or the files it held before.
  void CheckOutput() {
    ReportStrays("OUTPUTDIR", output_);
    for (const auto& [name, file] : output_.files) {
      if (name == Upper(plan_.unrelatedOutput.hostName)) {
        if (file.bytes != plan_.unrelatedOutput.bytes) Report("bytes lost", "OUTPUTDIR's own " + file.hostName);
        continue;
      }
      const auto entry = entries_.find(name);
      if (entry == entries_.end() || entry->second->kind == EntryKind::Missing) {
        Report("stray file", "OUTPUTDIR: " + file.hostName);
        continue;
      }
      if (file.bytes == entry->second->bytes) {
        if (file.modified != kSourceTime || file.modifiedNanoseconds != 0) {
          Report("unstamped copy", "OUTPUTDIR: " + file.hostName);
        }
      } else if (entry->second->kind != EntryKind::AlsoInOutput || file.bytes != entry->second->oldOutput) {
        Report("partial file", "OUTPUTDIR: " + file.hostName + ", " + Describe(file.bytes) + " of " +
                                   Describe(entry->second->bytes));
      }
    }
    if (!output_.files.contains(Upper(plan_.unrelatedOutput.hostName))) {
      Report("bytes lost", "OUTPUTDIR's own " + plan_.unrelatedOutput.hostName);
    }
  }

  // A source gone from INPUTDIR is whole in OUTPUTDIR with exactly one record; a recorded file is
  // whole in OUTPUTDIR.
  void CheckEntries() {
    for (const PlannedEntry& entry : plan_.entries) {
      if (entry.kind == EntryKind::Missing) continue;
      const bool inInput = InInput(entry);
      const bool copied = CopyInOutput(entry);
      if (!inInput && !copied) Report("bytes lost", entry.listedName);
      if (!inInput && entry.kind == EntryKind::AlsoInOutput) Report("source deleted", entry.listedName);
      if (!inInput && Records(entry.listedName) != 1) {
        Report("record", entry.listedName + " moved with " + std::to_string(Records(entry.listedName)) + " records");
      }
      if (Records(entry.listedName) > 0 && !copied) Report("record", entry.listedName + " recorded without its copy");
    }
  }

  // FILES.BBS is the one before the run, or the complete new one: its lines without those of the
  // entries this run recorded (or, finishing a killed run, that any run recorded).
  void CheckListing() {
    if (!input_.files.contains(kListingName)) {
      Report("listing", "FILES.BBS is gone");
      return;
    }
    std::string rewritten;
    for (const std::string& line : Lines(listingBefore_)) {
      const std::string name = NameOfLine(line);
      if (!entries_.contains(name) && !keepsOtherLines_) continue;
      if (!(finishesKilledRun_ ? Records(name) > 0 : recordedThisRun_.contains(name))) rewritten += line;
    }
    listingIsNew_ = listing_ == rewritten;
    listingRewritten_ = listing_ != listingBefore_ && listingIsNew_;
    if (listing_ != listingBefore_ && listing_ != rewritten) {
      Report("listing", "FILES.BBS is neither the old nor the new one: " + Describe(listing_) + ", old " +
                            Describe(listingBefore_) + ", new " + Describe(rewritten));
    }
  }

  const TreePlan& plan_;
  RunEnd end_;
  std::vector<std::pair<std::string, std::string>> failures_;
  DirectoryState input_;
  DirectoryState output_;
  std::string listingBefore_;
  std::string masterBefore_;
  std::string master_;
  std::string listing_;
  std::map<std::string, const PlannedEntry*> entries_;
  std::map<std::string, int> records_;
  std::set<std::string> recordedThisRun_;
  bool listingIsNew_ = false;
  bool listingRewritten_ = false;
  bool finishesKilledRun_ = false;
  bool keepsOtherLines_ = false;
};

class TrialLog {
 public:
  explicit TrialLog(KillTrialFigures& figures) : figures_(figures) {}

  void Take(const std::string& trial, const std::string& stage,
            const std::vector<std::pair<std::string, std::string>>& failures) {
    std::set<std::string> checks;
    for (const auto& [check, detail] : failures) {
      // One line per check and stage of a trial keeps a broken tree from flooding the report.
      if (!checks.insert(check).second) continue;
      ++figures_.failuresByCheck[check];
      figures_.failures.push_back(trial + ", " + stage + ": " + check + ": " + detail);
    }
  }

 private:
  KillTrialFigures& figures_;
};

std::size_t Count(const std::string& text, const std::string& word) {
  std::size_t count = 0;
  for (std::size_t at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) ++count;
  return count;
}

// The second run ends normally, moves everything the first left, and keeps the lines of the
// entries the killed run had moved before it could rewrite the listing.
std::vector<std::pair<std::string, std::string>> CheckSecondRun(const TreePlan& plan, const TreeCheck& after,
                                                                const std::string& console, bool ended,
                                                                KillTrialFigures& figures) {
  std::vector<std::pair<std::string, std::string>> failures = after.Failures();
  if (!ended) failures.emplace_back("second run", "did not end with exit code 0");
  if (console.find("Oops") != std::string::npos) failures.emplace_back("second run", "ended with a fatal report");
  const std::set<std::string> listed = after.ListedNames();
  int keptMoved = 0;
  for (const PlannedEntry& entry : plan.entries) {
    if (entry.kind == EntryKind::Missing) continue;
    if (!after.CopyInOutput(entry)) failures.emplace_back("second run", entry.listedName + " not copied");
    if (listed.contains(entry.listedName)) ++keptMoved;
    if (entry.kind != EntryKind::InputOnly) continue;
    if (after.InInput(entry)) ++figures.sourcesKeptTwiceCopied;
    if (after.Records(entry.listedName) > 1) ++figures.secondRecords;
  }
  if (!after.ListingIsNew()) failures.emplace_back("second run", "FILES.BBS not rewritten");
  const std::size_t notFound = Count(console, "Could Not Find File Listed In FILES.BBS");
  if (notFound != static_cast<std::size_t>(keptMoved)) {
    failures.emplace_back("second run", std::to_string(notFound) + " entries reported not found, " +
                                            std::to_string(keptMoved) + " moved entries still listed");
  }
  figures.linesKeptForMovedFiles += keptMoved;
  return failures;
}

void CountKillOutcome(const TreePlan& plan, const TreeCheck& after, KillTrialFigures& figures) {
  for (const PlannedEntry& entry : plan.entries) {
    if (entry.kind != EntryKind::InputOnly) continue;
    if (!after.InInput(entry)) ++figures.movedBeforeKill;
    if (after.InInput(entry) && after.CopyInOutput(entry)) {
      ++figures.placedNotDeleted;
      if (after.Records(entry.listedName) > 0) ++figures.recordedNotDeleted;
    }
  }
  if (after.ListingRewritten()) ++figures.listingsRewritten;
  figures.leftoversAfterKill += static_cast<int>(after.Leftovers());
}

// What a run leaves of the tree that another run could tell from another's: FILES.BBS, the master
// directory file, and each directory's files with their bytes and modification times.
struct EndState {
  std::string listing;
  std::string master;
  std::map<std::string, std::string> in;
  std::map<std::string, std::string> out;
  friend bool operator==(const EndState&, const EndState&) = default;
};

std::map<std::string, std::string> FilesOf(const fs::path& directory) {
  std::map<std::string, std::string> files;
  for (auto& [name, file] : ReadDirectory(directory).files) {
    if (name == kListingName) continue;
    files[file.hostName] = file.bytes + " @" + std::to_string(file.modified) + "." + std::to_string(file.modifiedNanoseconds);
  }
  return files;
}

EndState EndStateOf(const Tree& tree) {
  return EndState{ReadHostFile(tree.listing()), ReadHostFile(tree.master()), FilesOf(tree.in()), FilesOf(tree.out())};
}

// Where two end states differ, in a few words.
std::string EndStateDifference(const EndState& got, const EndState& expected) {
  std::string text;
  if (got.listing != expected.listing) text += " FILES.BBS (" + Describe(got.listing) + ", not " + Describe(expected.listing) + ")";
  if (got.master != expected.master) text += " the master file (" + Describe(got.master) + ", not " + Describe(expected.master) + ")";
  const auto names = [](const std::map<std::string, std::string>& a, const std::map<std::string, std::string>& b) {
    std::string differing;
    for (const auto& [name, bytes] : a) {
      const auto other = b.find(name);
      if (other == b.end() || other->second != bytes) differing += " " + name;
    }
    for (const auto& [name, bytes] : b) {
      if (!a.contains(name)) differing += " " + name + " (missing)";
    }
    return differing;
  };
  if (got.in != expected.in) text += " INPUTDIR:" + names(got.in, expected.in);
  if (got.out != expected.out) text += " OUTPUTDIR:" + names(got.out, expected.out);
  return text;
}

// What an undo gives back of the tree: each file of both directories by its name, with its mode,
// owner, both times and bytes, read without touching its access time; FILES.BBS and the master
// file, whose times are the undo's own, with their bytes alone. Without accessTimes, which a run
// after the undo moves as it reads the sources it keeps, the access times are left out.
using UndoFacts = std::map<std::string, std::string>;

std::string ReadUntouched(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOATIME | O_CLOEXEC);
  if (fd < 0) return "(unreadable)";
  std::string bytes;
  char buffer[65536];
  for (ssize_t count = 0; (count = ::read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, static_cast<std::size_t>(count));
  ::close(fd);
  return bytes;
}

UndoFacts UndoFactsOf(const Tree& tree, bool accessTimes = true) {
  UndoFacts facts;
  for (const fs::path& directory : {tree.in(), tree.out()}) {
    for (const auto& item : fs::directory_iterator(directory)) {
      struct stat status {};
      if (::lstat(item.path().c_str(), &status) != 0) continue;
      char line[160];
      std::snprintf(line, sizeof line, "mode %o, %u:%u", static_cast<unsigned>(status.st_mode),
                    static_cast<unsigned>(status.st_uid), static_cast<unsigned>(status.st_gid));
      std::string fact = line;
      if (item.path() != tree.listing()) {
        if (accessTimes) {
          std::snprintf(line, sizeof line, ", a %lld.%09ld", static_cast<long long>(status.st_atim.tv_sec),
                        status.st_atim.tv_nsec);
          fact += line;
        }
        std::snprintf(line, sizeof line, ", m %lld.%09ld", static_cast<long long>(status.st_mtim.tv_sec),
                      status.st_mtim.tv_nsec);
        fact += line;
      }
      if (S_ISREG(status.st_mode)) fact += ", " + ReadUntouched(item.path());
      facts[fs::relative(item.path(), tree.root).string()] = std::move(fact);
    }
  }
  facts["master file"] = ReadUntouched(tree.master());
  return facts;
}

// The names whose facts differ, in a few words.
std::string UndoFactsDifference(const UndoFacts& got, const UndoFacts& expected) {
  std::string text;
  for (const auto& [name, fact] : got) {
    const auto other = expected.find(name);
    if (other == expected.end()) {
      text += " " + name + " (not expected)";
    } else if (other->second != fact) {
      text += " " + name + " (" + fact.substr(0, fact.find(", ", fact.find(", ") + 2)) + ")";
    }
  }
  for (const auto& [name, fact] : expected) {
    if (!got.contains(name)) text += " " + name + " (missing)";
  }
  return text;
}

fs::path MakeWorkRoot(const fs::path& below) {
  std::string pattern = (below / "kovalix-kill-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) Fail("mkdtemp failed");
  return pattern;
}

}  // namespace

KillTrialFigures RunKillTrials(const KillTrialSettings& trialSettings) {
  const TreePlan plan = PlanTree(trialSettings);
  const fs::path work = MakeWorkRoot(trialSettings.workDirectory);
  const fs::path journal = work / "journal";
  KillTrialSettings settings = trialSettings;
  if (settings.journaled) settings.options.insert(settings.options.end(), {"--journal", journal.string()});
  const Tree tree{work / "tree"};
  const fs::path console = work / "console";
  KillTrialFigures figures;
  figures.seed = settings.seed;
  TrialLog log(figures);

  PrepareTree(tree, plan);
  fs::remove(journal);
  const TracedEnd full = FollowTracedRun(StartRun(settings, tree, console, Trace::Yes), std::nullopt);
  const bool firstKeepsLines = RunForm{settings.options}.KeepsLines();
  TreeCheck check(plan, tree, RunEnd::Ended, plan.listing, plan.oldMaster);
  check.KeepsOtherLines(firstKeepsLines);
  check.CheckAll();
  auto failures = check.Failures();
  if (!EndedWell(full.status)) failures.emplace_back("uninterrupted run", "did not end with exit code 0");
  if (!check.ListingRewritten()) failures.emplace_back("uninterrupted run", "FILES.BBS not rewritten");
  log.Take("seed " + std::to_string(settings.seed) + ", uninterrupted run", "after it", failures);
  // What a second run of each form leaves after an uninterrupted run, which a finished run must
  // leave too, and on its own: a run killed before its journal's first line had changed nothing
  // and left nothing to finish, so the second run is then the only one.
  std::map<std::pair<bool, std::string>, EndState> endStates;
  const auto endState = [&](bool afterAFirstRun, const RunForm& second) -> const EndState& {
    const std::pair key{afterAFirstRun, second.Text()};
    const auto known = endStates.find(key);
    if (known != endStates.end()) return known->second;
    PrepareTree(tree, plan);
    fs::remove(journal);
    if ((afterAFirstRun && !RunToEnd(settings, tree, console)) || !RunToEnd(settings, tree, console, second)) {
      const std::string runs = afterAFirstRun ? ", uninterrupted run" : ", second run alone";
      log.Take("seed " + std::to_string(settings.seed) + runs, "with a second run " + second.Text(),
               {{"second run", "did not end with exit code 0"}});
    }
    return endStates.emplace(key, EndStateOf(tree)).first->second;
  };
  // The second runs' forms are drawn apart from the kill points, so that a seed kills where it did.
  std::mt19937_64 forms(settings.seed ^ 0x5ec0'7d00ull);

  // A little past the uninterrupted run's last stop, so that kills also find the listing's
  // replacement, the run's last step; a kill that comes after the end finds a finished run, which
  // must pass the checks too. (A run may also make a few stops fewer than another on the same tree,
  // as what it meets on the host's clock varies.)
  figures.fullRunStops = full.stops;
  std::mt19937_64 random(settings.seed);
  std::uniform_int_distribution<std::uint64_t> stop(1, full.stops + full.stops / 20 + 1);
  for (int trial = 1; trial <= settings.trials; ++trial) {
    const RunForm second = settings.journaled ? DrawSecondForm(settings, forms) : RunForm{settings.options};
    // Before the trial's tree is made: they may make the uninterrupted pair and the second run
    // alone on the same tree.
    const EndState* pair = settings.journaled ? &endState(true, second) : nullptr;
    const EndState* alone = settings.journaled ? &endState(false, second) : nullptr;
    PrepareTree(tree, plan);
    fs::remove(journal);
    const std::uint64_t killAt = stop(random);
    const TracedEnd end = FollowTracedRun(StartRun(settings, tree, console, Trace::Yes), killAt);
    const bool killed = WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL;
    if (killed) ++figures.killedInFlight;
    const std::string name = "seed " + std::to_string(settings.seed) + ", trial " + std::to_string(trial) +
                             " (killed at stop " + std::to_string(killAt) + " of " +
                             std::to_string(figures.fullRunStops) + (killed ? ")" : ", had ended)") +
                             (settings.journaled ? ", second run " + second.Text() : "");
    ++figures.trials;

    TreeCheck afterKill(plan, tree, killed ? RunEnd::Killed : RunEnd::Ended, plan.listing, plan.oldMaster);
    afterKill.KeepsOtherLines(firstKeepsLines);
    afterKill.CheckAll();
    log.Take(name, "after the kill", afterKill.Failures());
    CountKillOutcome(plan, afterKill, figures);

    // The killed run began where its journal holds its first line. Killed before that, it has
    // changed nothing and left nothing to finish: the tree must be as the second run alone leaves it.
    const bool began = settings.journaled && fs::exists(journal) &&
                       ReadHostFile(journal).find("\tbegin\t") != std::string::npos;
    const bool ended = RunToEnd(settings, tree, console, second);
    TreeCheck afterSecond(plan, tree, RunEnd::Ended, afterKill.Listing(), afterKill.MasterBytes());
    if (began) afterSecond.FinishesTheKilledRun();
    afterSecond.KeepsOtherLines(settings.journaled && !began ? second.KeepsLines()
                                                             : firstKeepsLines && second.KeepsLines());
    afterSecond.CheckAll();
    auto secondFailures = CheckSecondRun(plan, afterSecond, ReadHostFile(console), ended, figures);
    if (pair != nullptr) {
      const EndState finished = EndStateOf(tree);
      const EndState& expected = began ? *pair : *alone;
      if (finished == expected) {
        ++figures.finishedTrees;
      } else {
        secondFailures.emplace_back("finished run", (began ? "differs from an uninterrupted run and a second run in"
                                                           : "differs from a second run alone in") +
                                                        EndStateDifference(finished, expected));
      }
    }
    log.Take(name, "after a second run", secondFailures);
  }
  fs::remove_all(work);
  return figures;
}

KillTrialFigures RunUndoKillTrials(const KillTrialSettings& settings) {
  const TreePlan plan = PlanTree(settings);
  const fs::path work = MakeWorkRoot(settings.workDirectory);
  const fs::path journal = work / "journal";
  const Tree tree{work / "tree"};
  const fs::path console = work / "console";
  KillTrialFigures figures;
  figures.seed = settings.seed;
  TrialLog log(figures);
  KillTrialSettings importSettings = settings;
  importSettings.options.insert(importSettings.options.end(), {"--journal", journal.string()});
  const std::vector<std::string> undo{"--exit-status", "--undo", journal.string()};
  // Each trial's tree, made and then imported with a journal that holds that run alone; gives the
  // tree's facts before the import.
  const auto importedTree = [&] {
    PrepareTree(tree, plan);
    // Sources of other modes and another owner, read long after they were written, so that an
    // undo must give each of these back.
    int i = 0;
    for (const PlannedEntry& entry : plan.entries) {
      if (entry.kind == EntryKind::Missing || ++i % 3 != 0) continue;
      const fs::path source = tree.in() / entry.hostName;
      const timespec times[2] = {{kSourceTime + 86400, 1000L * i}, {kSourceTime, 0}};
      if (::chown(source.c_str(), 4242, 4343) != 0 || ::chmod(source.c_str(), 0640) != 0 ||
          ::utimensat(AT_FDCWD, source.c_str(), times, 0) != 0) {
        Fail("cannot give " + source.string() + " its owner, mode and times");
      }
    }
    fs::remove(journal);
    fs::remove_all(journal.string() + ".kept");
    UndoFacts before = UndoFactsOf(tree);
    if (!RunToEnd(importSettings, tree, console)) Fail("the import an undo takes back did not end with exit code 0");
    return before;
  };
  const std::string seed = "seed " + std::to_string(settings.seed);

  // What finishes a killed undo: the next undo, or with settings.journaled the next journaled run.
  const auto finishes = [&] {
    return EndedWell(Reap(settings.journaled ? StartRun(importSettings, tree, console, Trace::No)
                                             : StartProgram(settings, settings.options, undo, console, Trace::No)));
  };
  const std::string finisher = settings.journaled ? "next run" : "next undo";

  const UndoFacts before = importedTree();
  const TracedEnd full = FollowTracedRun(StartProgram(settings, settings.options, undo, console, Trace::Yes), std::nullopt);
  UndoFacts undone = UndoFactsOf(tree);
  std::vector<std::pair<std::string, std::string>> failures;
  if (!EndedWell(full.status)) failures.emplace_back("uninterrupted undo", "did not end with exit code 0");
  if (undone != before) {
    failures.emplace_back("uninterrupted undo", "left the tree otherwise than before the run in" +
                                                    UndoFactsDifference(undone, before));
  }
  if (settings.journaled) {
    if (!finishes()) failures.emplace_back("uninterrupted undo", "the next run did not end with exit code 0");
    undone = UndoFactsOf(tree, false);
  }
  log.Take(seed + ", uninterrupted undo", "after it", failures);

  figures.fullRunStops = full.stops;
  std::mt19937_64 random(settings.seed);
  std::uniform_int_distribution<std::uint64_t> stop(1, full.stops + full.stops / 20 + 1);
  for (int trial = 1; trial <= settings.trials; ++trial) {
    (void)importedTree();
    const std::uint64_t killAt = stop(random);
    const TracedEnd end = FollowTracedRun(StartProgram(settings, settings.options, undo, console, Trace::Yes), killAt);
    const bool killed = WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGKILL;
    if (killed) ++figures.killedInFlight;
    ++figures.trials;
    const std::string name = seed + ", undo trial " + std::to_string(trial) + " (killed at stop " +
                             std::to_string(killAt) + " of " + std::to_string(figures.fullRunStops) +
                             (killed ? ")" : ", had ended)");
    std::vector<std::pair<std::string, std::string>> trialFailures;
    if (!finishes()) trialFailures.emplace_back(finisher, "did not end with exit code 0: " + ReadHostFile(console));
    const UndoFacts finished = UndoFactsOf(tree, !settings.journaled);
    if (finished == undone) {
      ++figures.finishedTrees;
    } else {
      trialFailures.emplace_back("finished undo", "differs from an undo never stopped in" +
                                                      UndoFactsDifference(finished, undone));
    }
    log.Take(name, "after the " + finisher, trialFailures);
  }
  fs::remove_all(work);
  return figures;
}

std::string FailureLines(const KillTrialFigures& figures) {
  std::string text;
  for (const std::string& failure : figures.failures) text += failure + "\n";
  return text;
}

}  // namespace kovalix::testing
