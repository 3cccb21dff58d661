#pragma once

// The Linux tool's own options (--help, --dry-run, --log FILE, ...): what each sets, and how they
// are read off the front of the arguments, leaving the DOS command line untouched.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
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
  bool exitStatus = false;
  bool keepLines = false;
  std::optional<std::string> logFile;
  // How long a run waits for another run to let go of INPUTDIR and OUTPUTDIR (--wait SECONDS).
  std::optional<std::chrono::nanoseconds> wait;
  std::optional<std::string> journalFile;
  // The journal whose last run is to be taken back (--undo FILE): no run is started then.
  std::optional<std::string> undoFile;
  // How long a source must have been at rest to be taken (--settle SECONDS).
  std::optional<std::uint32_t> settleSeconds;
};

// One option word: its long form, its short form ('\0' for none), what it sets and its line in the
// help text. An option sets its flag, or, when it takes a value (its valueName, as the help text
// shows it), stores the value through take, which is false for a value the option does not take.
struct ToolOptionWord {
  std::string_view longForm;
  char shortForm;
  bool ToolOptions::*flag;
  std::string_view help;
  std::string_view valueName = {};
  bool (*take)(ToolOptions& options, std::string_view value) = nullptr;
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
// is skipped. An option that takes a value takes the next argument, whatever it is, or the text
// after "=" in the same argument ("--log=FILE"). Everything after the options is the DOS command
// line, untouched, so a command line without options reads as no options at all; but a word
// there that is one of the tool's options, spelt as one, is a slip, unless a "--" stands before
// it. Gives the first argument that is no known option, an option whose value is missing or
// refused, or an option among the DOS arguments, as the error.
struct ToolOptionsError {
  enum class Kind : std::uint8_t {
    UnknownOption,  // the argument is no option the tool knows
    ValueMissing,   // the option, at the end of the arguments, without the value it takes
    ValueRefused,   // the option's value is none it takes
    OptionAfterArguments,  // an option, spelt as one, among the DOS arguments
  };
  Kind kind = Kind::UnknownOption;
  std::string argument;
  // The option whose value is missing or refused.
  const ToolOptionWord* word = nullptr;
  std::string value = {};
};

[[nodiscard]] std::expected<ToolOptionsReading, ToolOptionsError> ReadToolOptions(int argc, const char* const* argv);

}  // namespace kovalix
