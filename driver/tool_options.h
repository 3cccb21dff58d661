#pragma once

#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace kovalix {

// The options of the Linux tool. They stand before the DOS command line and are never part of it.
struct ToolOptions {
  bool help = false;
  bool version = false;
  bool dryRun = false;
  bool sync = false;
};

// One option word: its long form, its short form ('\0' for none), the flag it sets and its line in
// the help text.
struct ToolOptionWord {
  std::string_view longForm;
  char shortForm;
  bool ToolOptions::*flag;
  std::string_view help;
};

// Every option the tool knows, in the order the help text lists them.
[[nodiscard]] std::span<const ToolOptionWord> ToolOptionWords();

// The options read from the command line, and the index in argv of the first DOS argument.
struct ToolOptionsReading {
  ToolOptions options;
  int firstDosArgument = 1;
};

// Reads the options from the leading arguments: each argument that begins with "--" and the short
// forms "-h", "-n" and "-V" exactly, until the first other argument or "--", which ends them and
// is skipped. Everything from there on is the DOS command line, untouched, so a command line
// without options reads as no options at all. Gives the first argument that is no known option
// as the error.
[[nodiscard]] std::expected<ToolOptionsReading, std::string> ReadToolOptions(int argc, const char* const* argv);

}  // namespace kovalix
