#pragma once

// Whether a file of the tool's own (a log, a journal) would be one of the files a run works on:
// the same host file, through a link or not, or the file a name would be created as.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/host/files.h"

namespace kovalix {

// The DOS path texts of a run's directories and files.
struct RunFileTexts {
  std::string_view inputDir;
  std::string_view outputDir;
  std::string_view listing;
  std::string_view master;
};

// What the tool's file is among the run's: none of them, FILES.BBS, the master directory file,
// a file in INPUTDIR or in OUTPUTDIR (where the run moves, writes and names files), or another
// file of the tool's own.
enum class ToolFileClash : std::uint8_t { None, Listing, MasterFile, InInputDir, InOutputDir, OtherToolFile };

// Where the host path leads: where a link there leads, or, for a missing name (or a link to one),
// the file that opening it to create it would make.
[[nodiscard]] HostFileTarget TargetOfHostPath(const std::string& hostPath);

// The clash of the tool's file at the host path (where a link there leads, or the file that a
// missing name would be created as) with the run's files, looked up as the run looks them up, and
// with the other tool files at their host paths. A directory of its path that is missing is no
// clash: the file cannot be opened then.
[[nodiscard]] ToolFileClash FindToolFileClash(HostFiles& files, const std::string& hostPath, const RunFileTexts& run,
                                              std::span<const std::string> otherToolFiles);

}  // namespace kovalix
