// The table of option words, which the help text lists in its order, and the reading of the leading
// arguments against it.
#include "driver/tool_options.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <optional>
#include <string>

namespace kovalix {
namespace {

bool TakeLogFile(ToolOptions& options, std::string_view value) {
  options.logFile = std::string(value);
  return true;
}

bool TakeJournalFile(ToolOptions& options, std::string_view value) {
  options.journalFile = std::string(value);
  return true;
}

bool TakeUndoFile(ToolOptions& options, std::string_view value) {
  options.undoFile = std::string(value);
  return true;
}

// Seconds as digits with a decimal point or without (5, 0.5, .25), to the nanosecond; at most
// nine digits before the point.
std::optional<std::chrono::nanoseconds> ReadSeconds(std::string_view text) {
  const std::size_t point = text.find('.');
  const std::string_view whole = text.substr(0, point);
  const std::string_view fraction = point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
  const auto digits = [](std::string_view part) {
    return std::ranges::all_of(part, [](char c) { return c >= '0' && c <= '9'; });
  };
  if (whole.size() + fraction.size() == 0 || whole.size() > 9 || !digits(whole) || !digits(fraction)) return {};
  std::int64_t nanoseconds = 0;
  for (const char c : whole) nanoseconds = nanoseconds * 10 + (c - '0');
  for (std::size_t place = 0; place < 9; ++place) {
    nanoseconds = nanoseconds * 10 + (place < fraction.size() ? fraction[place] - '0' : 0);
  }
  return std::chrono::nanoseconds(nanoseconds);
}

bool TakeWait(ToolOptions& options, std::string_view value) {
  options.wait = ReadSeconds(value);
  return options.wait.has_value();
}

// Whole seconds, as decimal digits, up to 4294967295.
bool TakeSettle(ToolOptions& options, std::string_view value) {
  std::uint32_t seconds = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
  if (value.empty() || value.front() < '0' || value.front() > '9' || error != std::errc() ||
      end != value.data() + value.size()) {
    return false;
  }
  options.settleSeconds = seconds;
  return true;
}

constexpr ToolOptionWord kToolOptionWords[] = {
    {"--help", 'h', &ToolOptions::help, "show this help and exit"},
    {"--dry-run", 'n', &ToolOptions::dryRun, "show what a run would do, and change nothing"},
    {"--sync", '\0', &ToolOptions::sync, "make each move durable before its source is deleted"},
    {"--keep-lines", '\0', &ToolOptions::keepLines, "keep every line of FILES.BBS but the moved entries'"},
    {"--exit-status", '\0', &ToolOptions::exitStatus, "end with a status that tells how the run went"},
    {"--log", '\0', nullptr, "append a line with the time for each event to FILE", "FILE", TakeLogFile},
    {"--wait", '\0', nullptr, "wait up to SECONDS for a run that holds the directories", "SECONDS", TakeWait},
    {"--settle", '\0', nullptr, "take only sources unchanged for SECONDS", "SECONDS", TakeSettle},
    {"--journal", '\0', nullptr, "journal each step in FILE, to finish a stopped run", "FILE", TakeJournalFile},
    {"--undo", '\0', nullptr, "take back the last run in the journal FILE", "FILE", TakeUndoFile},
    {"--version", 'V', &ToolOptions::version, "show the version and exit"},
};

constexpr std::string_view kEndOfOptions = "--";

// A short form is a whole argument of its own, never bundled.
const ToolOptionWord* FindOptionWord(std::string_view argument) {
  const auto found = std::ranges::find_if(kToolOptionWords, [argument](const ToolOptionWord& word) {
    return argument == word.longForm ||
           (word.shortForm != '\0' && argument.size() == 2 && argument[0] == '-' && argument[1] == word.shortForm);
  });
  return found == std::end(kToolOptionWords) ? nullptr : found;
}

// An argument read as an option: the option word it names, if any, and the value it carries
// after "=" ("--log=FILE" is "--log" with its value in the same argument).
struct OptionSpelling {
  std::string_view name;
  std::optional<std::string_view> attachedValue = {};
  const ToolOptionWord* word = nullptr;

  // Whether it is one of the tool's options, spelt as the option is: a value after "=" only for
  // an option that takes one.
  [[nodiscard]] bool IsOption() const { return word != nullptr && (!attachedValue || word->take != nullptr); }
};

OptionSpelling SpellingOf(std::string_view argument) {
  OptionSpelling spelling{argument};
  if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
    spelling.attachedValue = argument.substr(equals + 1);
    spelling.name = argument.substr(0, equals);
  }
  spelling.word = FindOptionWord(spelling.name);
  return spelling;
}

}  // namespace

std::span<const ToolOptionWord> ToolOptionWords() { return kToolOptionWords; }

std::expected<ToolOptionsReading, ToolOptionsError> ReadToolOptions(int argc, const char* const* argv) {
  ToolOptionsReading reading;
  bool optionsEnded = false;  // by "--"
  for (int& next = reading.firstDosArgument; next < argc; ++next) {
    if (argv[next] == kEndOfOptions) {
      ++next;
      optionsEnded = true;
      break;
    }
    const OptionSpelling spelling = SpellingOf(argv[next]);
    // Any other argument that begins with one dash, or with none, is the first DOS argument.
    if (spelling.word == nullptr && !spelling.name.starts_with("--")) break;
    if (!spelling.IsOption()) return std::unexpected(ToolOptionsError{.argument = argv[next]});
    const ToolOptionWord& word = *spelling.word;
    if (word.take == nullptr) {
      reading.options.*(word.flag) = true;
      continue;
    }
    if (!spelling.attachedValue && next + 1 == argc) {
      return std::unexpected(
          ToolOptionsError{.kind = ToolOptionsError::Kind::ValueMissing, .argument = argv[next], .word = &word});
    }
    const std::string_view value = spelling.attachedValue ? *spelling.attachedValue : std::string_view(argv[++next]);
    if (!word.take(reading.options, value)) {
      return std::unexpected(ToolOptionsError{ToolOptionsError::Kind::ValueRefused, std::string(word.longForm), &word,
                                              std::string(value)});
    }
  }
  // An option among the DOS arguments is a slip, not DOS text, unless a "--" stands before it.
  for (int later = reading.firstDosArgument; later < argc && !optionsEnded; ++later) {
    if (argv[later] == kEndOfOptions) break;
    if (SpellingOf(argv[later]).IsOption()) {
      return std::unexpected(ToolOptionsError{.kind = ToolOptionsError::Kind::OptionAfterArguments, .argument = argv[later]});
    }
  }
  return reading;
}

}  // namespace kovalix
