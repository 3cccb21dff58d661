// Reads the command tail into the run arguments: FILEAREA from the end, then four blank-ended
// arguments from the start, and DESCLEN brought into 40 to 46.
#include "driver/command_line.h"

#include "driver/read_number.h"
#include "driver/run_error.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

constexpr std::size_t kFileAreaLength = 3;

[[noreturn]] void RaiseSplitFailure() { throw RunError{RunErrorNumber::IllegalFunctionCall, kCommandLineStep}; }

// The part of rest before its first blank; rest keeps what follows that blank.
std::string TakeArgument(std::string_view& rest) {
  const std::size_t blank = rest.find(' ');
  if (blank == std::string_view::npos) RaiseSplitFailure();
  std::string argument(rest.substr(0, blank));
  rest.remove_prefix(blank + 1);
  return argument;
}

// ReadNumber of a command-line argument, with an overflow located in the command line.
double ReadArgumentNumber(std::string_view text) {
  try {
    return ReadNumber(text);
  } catch (RunError& error) {
    error.step = kCommandLineStep;
    throw;
  }
}

}  // namespace

std::string CommandText(std::string_view commandTail) {
  const std::size_t start = commandTail.find_first_not_of(' ');
  if (start == std::string_view::npos) return {};
  std::string_view text = commandTail.substr(start);
  text = text.substr(0, text.find_first_of(std::string_view("\r\0", 2)));
  std::string upper(text);
  UpperCaseText(upper);
  return upper;
}

RunArguments SplitCommandText(std::string_view commandText) {
  if (commandText.size() < kFileAreaLength) RaiseSplitFailure();
  RunArguments arguments;
  arguments.FILEAREA = std::string(commandText.substr(commandText.size() - kFileAreaLength));
  std::string_view rest = commandText.substr(0, commandText.size() - kFileAreaLength);
  arguments.INPUTDIR = TakeArgument(rest);
  arguments.OUTPUTDIR = TakeArgument(rest);
  arguments.READMASTER = TakeArgument(rest);
  arguments.DESCLEN = TakeArgument(rest);
  return arguments;
}

void CheckDescriptionLength(RunArguments& arguments) {
  if (ReadArgumentNumber(arguments.DESCLEN) < 40) arguments.DESCLEN = "40";
  if (ReadArgumentNumber(arguments.DESCLEN) > 46) arguments.DESCLEN = "46";
}

RunArguments ReadRunArguments(std::string_view commandText) {
  RunArguments arguments = SplitCommandText(commandText);
  CheckDescriptionLength(arguments);
  return arguments;
}

std::string DosArgumentsText(const RunArguments& arguments) {
  return arguments.INPUTDIR + " " + arguments.OUTPUTDIR + " " + arguments.READMASTER + " " + arguments.DESCLEN + " " +
         arguments.FILEAREA;
}

}  // namespace kovalix
