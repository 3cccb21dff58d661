#pragma once

// The record of a moved file in the master directory file: one fixed-column line.

#include <cstdint>
#include <string>

#include "driver/run_state.h"
#include "driver/text_files.h"
#include "platform/dos/clock_services.h"

namespace kovalix {

// Whether the entry's record puts its file area on a line of its own, the description having passed
// column 77. Every record begins in column 1.
[[nodiscard]] bool RecordBreaksLine(std::size_t descriptionWidth, const ListingEntry& entry, std::uint64_t size);

// The width descriptions are cut to: DESCLEN's number rounded to the nearest whole number, halves
// going to the even one. The same for every record of a run, so a run works it out once.
[[nodiscard]] std::size_t DescriptionWidth(const RunArguments& arguments);

// The entry's fixed-column line for the open master directory file: the name field, two blanks,
// the size right-aligned in 7 columns ("%" and every digit when it does not fit), two blanks,
// today's date (from the clock) as MM-DD-YY, two blanks, the description cut to descriptionWidth
// (DescriptionWidth(arguments)), blanks to column 77 (or a line end and 77 blanks when the
// description already passed it), the arguments' FILEAREA, CR LF. It goes to the file whole, in
// one write (WriteWholeText), or not at all (61 on a full disk).
[[nodiscard]] std::string MasterRecordText(TextFileTable& files, TextFile master, const RunArguments& arguments,
                                           std::size_t descriptionWidth, ClockServices& clock,
                                           const ListingEntry& entry, std::uint64_t size);

}  // namespace kovalix
