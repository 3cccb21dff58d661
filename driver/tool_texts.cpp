// The help, version and error texts of the Linux tool; the help's option lines come from the option
// table.
#include "driver/tool_texts.h"

namespace kovalix {
namespace {

// Ends with the options heading and its line end, so the option lines can be appended straight
// after it; text added below the heading would read as part of the option list.
constexpr std::string_view kHelpHead =
    "Usage: kovalix [OPTION]... INPUTDIR OUTPUTDIR READMASTER DESCLEN FILEAREA\n"
    "Import the files that FILES.BBS in INPUTDIR lists: move each one found to\n"
    "OUTPUTDIR, append a line for it to the master directory file READMASTER, and\n"
    "rewrite FILES.BBS with the entries that were not moved.\n"
    "\n"
    "The arguments are read as the DOS program read them: joined with one blank\n"
    "each, upper-cased and split again at single blanks.\n"
    "  INPUTDIR     directory that holds FILES.BBS and the files to import\n"
    "  OUTPUTDIR    directory the files are moved to\n"
    "  READMASTER   master directory file; created when missing\n"
    "  DESCLEN      description width in the master directory file, 40 to 46\n"
    "  FILEAREA     file area code: the last three characters of the command line\n"
    "\n"
    "Options, only before the arguments (\"--\" ends them):\n";

// Opens with an empty line to set it off from the last option line, which brings its own line end.
// The doubled backslashes print as single ones, and the one before the line end prints as the
// shell's line continuation.
constexpr std::string_view kHelpTail =
    "\n"
    "A path that begins with a drive letter, X:, is looked up under the host\n"
    "directory named by the environment variable KOVALIX_DRIVE_X. Quote the\n"
    "backslashes of DOS paths in a POSIX shell:\n"
    "  KOVALIX_DRIVE_C=/srv/bbs \\\n"
    "    kovalix 'C:\\TICTEMP' 'C:\\FILE' 'C:\\MSTRDIR\\MASTER.DIR' 46 004\n"
    "\n"
    "Without options a run is the DOS program's, byte for byte. The exit status is\n"
    "0 for every run, whatever its console says, and 2 for an unknown option, an\n"
    "option without a value it takes, an option after the arguments, or a log or\n"
    "a journal that cannot be opened or is one of the run's files. With\n"
    "--exit-status it tells how the run went:\n"
    "  0  every entry found in INPUTDIR or OUTPUTDIR was moved or copied\n"
    "  1  the run ended normally, but an entry was not (not found, not copied)\n"
    "  2  no command line, or one the run cannot take (the usage errors)\n"
    "  3  a fatal error report ended the run\n"
    "Manual page: man kovalix (in the source tree: man -l docs/kovalix.1).\n";

// The column where an option's help line begins.
constexpr std::size_t kOptionHelpColumn = 24;

// Builds one help line from a table entry: for --help with the short form h, "  -h, --help" is 12
// characters long, so 12 blanks follow and the help begins at column 24, counted from 0.
std::string OptionLine(const ToolOptionWord& word) {
  std::string line = "  ";
  // Three blanks take the place of "-h,", so the long forms line up whether or not there is a
  // short one.
  line += word.shortForm != '\0' ? std::string{'-', word.shortForm, ','} : std::string("   ");
  line += ' ';
  line += word.longForm;
  if (!word.valueName.empty()) line += " " + std::string(word.valueName);
  // The size is compared before subtracting because the difference is unsigned and would wrap to a
  // huge count. "--settle SECONDS" fills 22 columns and gets two blanks; a line of 24 or more
  // still gets one, so its help never touches the option.
  line.append(line.size() < kOptionHelpColumn ? kOptionHelpColumn - line.size() : 1, ' ');
  line += word.help;
  line += '\n';
  return line;
}

}  // namespace

// The lines follow the table's order, so an option added to the table shows up here without a
// change.
std::string HelpText() {
  std::string text(kHelpHead);
  for (const ToolOptionWord& word : ToolOptionWords()) text += OptionLine(word);
  text += kHelpTail;
  return text;
}

std::string VersionText() {
  // KOVALIX_VERSION must be a string literal, since it is joined to its neighbours at compile
  // time.
  return "kovalix " KOVALIX_VERSION "\n"
         "Copyright (C) 2026 The Kovalix developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n";
}

// Each case words only the middle of the line; the program name and the pointer to --help are
// added once at the end. For a missing or refused value, error.word must be set, as
// ReadToolOptions does for both.
std::string OptionErrorText(const ToolOptionsError& error) {
  std::string said;
  switch (error.kind) {
    // The argument is quoted whole: "--help=x" is reported as '--help=x', because --help takes no
    // value.
    case ToolOptionsError::Kind::UnknownOption:
      said = "unknown option '" + error.argument + "'";
      break;
    case ToolOptionsError::Kind::ValueMissing:
      said = "option '" + error.argument + "' needs its " + std::string(error.word->valueName);
      break;
    case ToolOptionsError::Kind::OptionAfterArguments:
      said = "option '" + error.argument + "' after the arguments: options go before INPUTDIR";
      break;
    // Here the argument is the table's long form, not the text typed: "--wait=abc" gives "option
    // '--wait' cannot take 'abc' as its SECONDS".
    case ToolOptionsError::Kind::ValueRefused:
      said = "option '" + error.argument + "' cannot take '" + error.value + "' as its " + std::string(error.word->valueName);
      break;
  }
  return "kovalix: " + said + "; try 'kovalix --help'\n";
}

// The views are copied into strings because + does not join a std::string with a std::string_view.
std::string LogOpenFailureText(std::string_view path, std::string_view reason) {
  return "kovalix: cannot open the log '" + std::string(path) + "': " + std::string(reason) + "\n";
}

// The what completes "the log ... is", so it has to be a phrase naming the file, without a full
// stop.
std::string LogRefusalText(std::string_view path, std::string_view what) {
  return "kovalix: the log '" + std::string(path) + "' is " + std::string(what) +
         ", which the run reads and changes; give the log a file of its own\n";
}

std::string LogWriteFailureText(std::string_view path, std::string_view reason) {
  return "kovalix: cannot write to the log '" + std::string(path) + "': " + std::string(reason) +
         "; the run's later lines are not in it\n";
}

std::string JournalOpenFailureText(std::string_view path, std::string_view reason) {
  return "kovalix: cannot open the journal '" + std::string(path) + "': " + std::string(reason) + "\n";
}

std::string JournalRefusalText(std::string_view path, std::string_view what) {
  return "kovalix: the journal '" + std::string(path) + "' is " + std::string(what) +
         "; keep it outside INPUTDIR and OUTPUTDIR, apart from the run's files\n";
}

// The what follows "--undo" directly, so it has to read on from there as the rest of the sentence.
std::string UndoUsageText(std::string_view what) {
  return "kovalix: --undo " + std::string(what) + "; try 'kovalix --help'\n";
}

std::string UndoJournalFailureText(std::string_view path, std::string_view reason) {
  return "kovalix: cannot take back from the journal '" + std::string(path) + "': " + std::string(reason) + "\n";
}

std::string JournalWriteFailureText(std::string_view path, std::string_view reason) {
  return "kovalix: cannot write to the journal '" + std::string(path) + "': " + std::string(reason) +
         "; the run stopped before its next step\n";
}

}  // namespace kovalix
