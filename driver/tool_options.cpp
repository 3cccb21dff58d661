// The table of option words, which the help text lists in its order, and the reading of the leading
// arguments against it.
#include "driver/tool_options.h"

#include <algorithm>
#include <iterator>

namespace kovalix {
namespace {

constexpr ToolOptionWord kToolOptionWords[] = {
    {"--help", 'h', &ToolOptions::help, "show this help and exit"},
    {"--dry-run", 'n', &ToolOptions::dryRun, "show what a run would do, and change nothing"},
    {"--sync", '\0', &ToolOptions::sync, "make each move durable before its source is deleted"},
    {"--keep-lines", '\0', &ToolOptions::keepLines, "keep every line of FILES.BBS but the moved entries'"},
    {"--exit-status", '\0', &ToolOptions::exitStatus, "end with a status that tells how the run went"},
    {"--log", '\0', nullptr, "append a line with the time for each event to FILE", "FILE", &ToolOptions::logFile},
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

}  // namespace

std::span<const ToolOptionWord> ToolOptionWords() { return kToolOptionWords; }

std::expected<ToolOptionsReading, ToolOptionsError> ReadToolOptions(int argc, const char* const* argv) {
  ToolOptionsReading reading;
  for (int& next = reading.firstDosArgument; next < argc; ++next) {
    std::string_view argument = argv[next];
    if (argument == kEndOfOptions) {
      ++next;
      break;
    }
    // "--log=FILE" is "--log" with its value in the same argument.
    std::optional<std::string_view> attachedValue;
    if (const auto equals = argument.find('='); argument.starts_with("--") && equals != std::string_view::npos) {
      attachedValue = argument.substr(equals + 1);
      argument = argument.substr(0, equals);
    }
    const ToolOptionWord* word = FindOptionWord(argument);
    // Any other argument that begins with one dash, or with none, is the first DOS argument.
    if (word == nullptr && !argument.starts_with("--")) break;
    if (word == nullptr || (attachedValue && word->value == nullptr)) {
      return std::unexpected(ToolOptionsError{argv[next]});
    }
    if (word->value == nullptr) {
      reading.options.*(word->flag) = true;
    } else if (attachedValue) {
      reading.options.*(word->value) = std::string(*attachedValue);
    } else if (next + 1 < argc) {
      reading.options.*(word->value) = std::string(argv[++next]);
    } else {
      return std::unexpected(ToolOptionsError{argv[next], word});
    }
  }
  return reading;
}

}  // namespace kovalix
