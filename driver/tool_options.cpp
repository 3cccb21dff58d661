#include "driver/tool_options.h"

#include <algorithm>
#include <iterator>

namespace kovalix {
namespace {

constexpr ToolOptionWord kToolOptionWords[] = {
    {"--help", 'h', &ToolOptions::help, "show this help and exit"},
    {"--dry-run", 'n', &ToolOptions::dryRun, "show what a run would do, and change nothing"},
    {"--sync", '\0', &ToolOptions::sync, "make each move durable before its source is deleted"},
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

std::expected<ToolOptionsReading, std::string> ReadToolOptions(int argc, const char* const* argv) {
  ToolOptionsReading reading;
  for (; reading.firstDosArgument < argc; ++reading.firstDosArgument) {
    const std::string_view argument = argv[reading.firstDosArgument];
    if (argument == kEndOfOptions) {
      ++reading.firstDosArgument;
      break;
    }
    const ToolOptionWord* word = FindOptionWord(argument);
    // Any other argument that begins with one dash, or with none, is the first DOS argument.
    if (word == nullptr && !argument.starts_with("--")) break;
    if (word == nullptr) return std::unexpected(std::string(argument));
    reading.options.*(word->flag) = true;
  }
  return reading;
}

}  // namespace kovalix
