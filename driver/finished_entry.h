#pragma once

// What finishing a stopped run (driver/stopped_run.h) did with each of its entries, as plain values
// for the console, the plan, the log and the exit status.

#include <cstdint>
#include <string>

namespace kovalix {

// What finishing did with one entry of a stopped run.
enum class FinishFate : std::uint8_t {
  SourceDeleted,  // copied and recorded: the source deleted now, the line leaves the listing
  LineDropped,    // copied, recorded and its source gone (or kept, as found in OUTPUTDIR): the line leaves
  SourceChanged,  // copied and recorded; the source changed since its copy and is kept; the line leaves
  SourceRefused,  // copied and recorded; the run's delete refuses the source (the listing, the master
                  // file, a hidden, system or read-only file), which is kept; the line leaves
  CopyTakenAway,  // copied but never recorded: the copy taken away, the entry moved again
  LeftChanged,    // recorded, but its copy changed or gone since: left as it is, its line stays
};

struct FinishedEntry {
  std::string run;        // the stopped run, as the journal names it
  std::string nameField;  // the entry's name field
  FinishFate fate = FinishFate::LineDropped;
};

}  // namespace kovalix
