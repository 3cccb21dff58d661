#include "driver/tool_texts.h"

#include "driver/tool_options.h"

namespace kovalix {
namespace {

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

constexpr std::string_view kHelpTail =
    "\n"
    "A path that begins with a drive letter, X:, is looked up under the host\n"
    "directory named by the environment variable KOVALIX_DRIVE_X. Quote the\n"
    "backslashes of DOS paths in a POSIX shell:\n"
    "  KOVALIX_DRIVE_C=/srv/bbs \\\n"
    "    kovalix 'C:\\TICTEMP' 'C:\\FILE' 'C:\\MSTRDIR\\MASTER.DIR' 46 004\n"
    "\n"
    "Without options a run is the DOS program's, byte for byte. The exit status is\n"
    "0 for every run, whatever its console says, and 2 for an unknown option.\n"
    "Manual page: man kovalix (in the source tree: man -l docs/kovalix.1).\n";

// The column where an option's help line begins.
constexpr std::size_t kOptionHelpColumn = 19;

std::string OptionLine(const ToolOptionWord& word) {
  std::string line = "  ";
  line += word.shortForm != '\0' ? std::string{'-', word.shortForm, ','} : std::string("   ");
  line += ' ';
  line += word.longForm;
  line.append(line.size() < kOptionHelpColumn ? kOptionHelpColumn - line.size() : 1, ' ');
  line += word.help;
  line += '\n';
  return line;
}

}  // namespace

std::string HelpText() {
  std::string text(kHelpHead);
  for (const ToolOptionWord& word : ToolOptionWords()) text += OptionLine(word);
  text += kHelpTail;
  return text;
}

std::string VersionText() {
  return "kovalix " KOVALIX_VERSION "\n"
         "Copyright (C) 2026 The Kovalix developers\n"
         "License MIT: <https://opensource.org/licenses/MIT>\n";
}

std::string UnknownOptionText(std::string_view option) {
  return "kovalix: unknown option '" + std::string(option) + "'; try 'kovalix --help'\n";
}

}  // namespace kovalix
