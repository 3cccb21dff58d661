// Takes journal lines apart at their tabs, and their values back to bytes.
#include "driver/journal_reading.h"

#include <algorithm>
#include <charconv>

#include "driver/journal.h"

namespace kovalix {
namespace {

// The next tab-separated field of the rest of the line, which loses it.
std::string_view NextField(std::string_view& rest) {
  // With no tab left, find gives npos: substr(0, npos) is then the whole rest, and the rest
  // becomes empty. "a\tb" gives "a" and leaves "b"; the next call gives "b" and leaves nothing.
  const std::size_t tab = rest.find('\t');
  const std::string_view field = rest.substr(0, tab);
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  return field;
}

}  // namespace

// Gives the first field of that key, or null. The pointer goes into this event's own fields, so it
// holds only while they stay in place.
const std::string* JournalEvent::Find(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return &value;
  }
  return nullptr;
}

// Undoes the escapes of JournalValue. A broken escape refuses the whole value, so that no caller
// works with bytes that differ from those journaled; an unescaped byte is taken as it is.
std::optional<std::string> ReadJournalValue(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      bytes += value[i];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '\\') {
      bytes += '\\';
      ++i;
      continue;
    }
    unsigned byte = 0;
    // An escape takes four characters, so i + 3 must still be inside the value: for "\x41" alone,
    // i is 0 and the size 4, which just fits.
    if (i + 3 >= value.size() || value[i + 1] != 'x') return std::nullopt;
    const char* const digits = value.data() + i + 2;
    // from_chars stops at the first character that is no hex digit, so the end pointer shows
    // whether both were digits: "4g" stops after one and is refused.
    if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) return std::nullopt;
    bytes += static_cast<char>(byte);
    i += 3;
  }
  return bytes;
}

// All or nothing: one field without "=" or with a broken value refuses the line. A line that ends
// after its event is complete, with no fields.
std::optional<JournalEvent> ReadJournalLine(std::string_view line) {
  std::string_view rest = line;
  if (NextField(rest) != kJournalFormat) return std::nullopt;
  JournalEvent event;
  event.run = NextField(rest);
  event.event = NextField(rest);
  if (event.run.empty() || event.event.empty()) return std::nullopt;
  while (!rest.empty()) {
    const std::string_view field = NextField(rest);
    // Splits at the first "=", so a value may hold further ones.
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    auto value = ReadJournalValue(field.substr(equals + 1));
    if (!value) return std::nullopt;
    event.fields.emplace_back(std::string(field.substr(0, equals)), std::move(*value));
  }
  return event;
}

// Groups the events by run, in the order of their "begin" lines. The results point into events,
// which must outlive them and not be changed meanwhile.
std::vector<JournaledRun> JournaledRuns(const std::vector<JournalEvent>& events) {
  // Holds positions in runs, not pointers, since runs may move its elements as it grows.
  std::map<std::string, std::size_t> index;
  std::vector<JournaledRun> runs;
  // Lines that end another run, by the run they name.
  std::map<std::string, std::vector<const JournalEvent*>> about;
  for (const JournalEvent& event : events) {
    if (event.event == "finished" || event.event == "undone") {
      // Collected before the lookup of the line's own run, because an undo writes no "begin" and
      // its lines would be dropped there. They are applied after the loop, when each run that
      // began is known.
      if (const std::string* other = event.Find("run")) about[*other].push_back(&event);
    }
    if (event.event == "begin") {
      if (index.contains(event.run)) continue;
      index[event.run] = runs.size();
      runs.emplace_back().begin = &event;
      continue;
    }
    const auto found = index.find(event.run);
    if (found == index.end()) continue;
    JournaledRun& run = runs[found->second];
    if (event.event == "rewrite") run.rewrite = &event;
    if (event.event == "rewritten") run.rewritten = &event;
    if (event.event == "listing-left") run.listingLeft = true;
    if (event.event == "end") run.ended = true;
    // A line without a readable row concerns the run as a whole and ends here.
    const auto row = JournalNumber(event.Find("row"));
    if (!row) continue;
    // Must come before the operator[] below, which creates the entry; rows so lists each row once,
    // in order of first appearance.
    if (!run.entries.contains(*row)) run.rows.push_back(*row);
    JournaledEntry& entry = run.entries[*row];
    if (event.event == "copy") entry.copy = &event;
    if (event.event == "copied") entry.copied = &event;
    if (event.event == "not-copied") entry.notCopied = true;
    if (event.event == "record") entry.record = &event;
    if (event.event == "recorded") entry.recorded = &event;
    if (event.event == "deleted") entry.deleted = true;
  }
  for (const auto& [id, lines] : about) {
    const auto found = index.find(id);
    if (found == index.end()) continue;
    for (const JournalEvent* line : lines) {
      if (line->event == "finished") runs[found->second].finished = true;
      if (line->event == "undone") runs[found->second].undone = true;
    }
  }
  return runs;
}

// Reads the number before the "@" or ".": "1234@TIME" gives 1234. A run with no digits in front,
// nothing after them or a number too large gives nothing.
std::optional<std::uint32_t> JournalRunProcess(std::string_view run) {
  std::uint32_t process = 0;
  const auto [end, error] = std::from_chars(run.data(), run.data() + run.size(), process);
  if (error != std::errc() || end == run.data() || end == run.data() + run.size() || (*end != '@' && *end != '.')) {
    return std::nullopt;
  }
  return process;
}

// Without an "@", npos + 1 wraps to 0 and the whole text comes back.
std::string JournalRunBegan(std::string_view run) { return std::string(run.substr(run.find('@') + 1)); }

// The whole text must be one unsigned number in the given base: null, empty, signed, overflowing
// or trailing text gives nothing, so callers can pass the result of Find unchecked.
std::optional<std::uint64_t> JournalNumber(const std::string* text, int base) {
  if (text == nullptr || text->empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text->data(), text->data() + text->size(), value, base);
  if (error != std::errc() || end != text->data() + text->size()) return std::nullopt;
  return value;
}

// Splits at the first colon; a second one ends up in the inode's text, which JournalNumber then
// refuses.
std::optional<HostFileIdentity> JournalIdentity(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  const std::size_t colon = text->find(':');
  if (colon == std::string::npos) return std::nullopt;
  const std::string device = text->substr(0, colon);
  const std::string inode = text->substr(colon + 1);
  const auto deviceNumber = JournalNumber(&device);
  const auto inodeNumber = JournalNumber(&inode);
  if (!deviceNumber || !inodeNumber) return std::nullopt;
  return HostFileIdentity{*deviceNumber, *inodeNumber};
}

std::string IdentityText(const HostFileIdentity& identity) {
  std::string text;
  AppendIdentity(text, identity);
  return text;
}

std::optional<HostTime> JournalTime(const std::string* text) {
  if (text == nullptr) return std::nullopt;
  const std::size_t point = text->find('.');
  if (point == std::string::npos) return std::nullopt;
  const std::string whole = text->substr(0, point);
  const std::string fraction = text->substr(point + 1);
  const auto seconds = JournalNumber(&whole);
  // The part after the point is a count of nanoseconds, not a decimal fraction: "12.5" is 12
  // seconds and 5 nanoseconds.
  const auto nanoseconds = JournalNumber(&fraction);
  if (!seconds || !nanoseconds) return std::nullopt;
  return HostTime{static_cast<std::int64_t>(*seconds), static_cast<std::int64_t>(*nanoseconds)};
}

// Gives the reason why a file beginning with head is no journal to read, or nothing if it may be
// one.
std::optional<std::string> NotAJournal(std::string_view head) {
  const std::string versionField = std::string(kJournalFormat) + "\t";
  const std::size_t end = head.find('\n');
  if (end == std::string_view::npos) {
    // Without a line end the first line may be cut short, so its start is enough: an empty head or
    // a lone "1" passes too.
    if (head.starts_with(versionField) || versionField.starts_with(head)) return std::nullopt;
  } else if (ReadJournalLine(head.substr(0, end))) {
    return std::nullopt;
  }
  // A journal line of another version begins with its number, then a run and an event.
  std::string_view rest = head.substr(0, end);
  const std::string_view version = NextField(rest);
  const bool numbered = !version.empty() && std::ranges::all_of(version, [](char c) { return c >= '0' && c <= '9'; });
  // The order matters: NextField takes the run off first, so that what is left in rest is the
  // event.
  if (numbered && version != kJournalFormat && !NextField(rest).empty() && !rest.empty()) {
    return "it is a journal of format version " + std::string(version) + ", which this kovalix does not read";
  }
  return std::string("its first line is no journal line");
}

// Lines that ReadJournalLine refuses are skipped, and the rest still count.
std::vector<JournalEvent> ReadJournalLines(std::string_view bytes) {
  std::vector<JournalEvent> events;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    // A last line without its line end may be only partly written, so it is left out even if it
    // would parse.
    if (end == std::string_view::npos) break;
    if (auto event = ReadJournalLine(bytes.substr(start, end - start))) events.push_back(std::move(*event));
    start = end + 1;
  }
  return events;
}

}  // namespace kovalix
