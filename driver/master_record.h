#pragma once

#include <cstdint>

#include "driver/run_state.h"

namespace kovalix {

// Appends the entry's fixed-column line to the open master directory file: the name field, two
// blanks, the size right-aligned in 7 columns ("%" and every digit when it does not fit), two
// blanks, today's date as MM-DD-YY, two blanks, the description cut to DESCLEN, blanks to column
// 77 (or a line end and 77 blanks when the description already passed it), FILEAREA, CR LF.
void AppendMasterRecord(const ListingEntry& entry, std::int32_t size);

}  // namespace kovalix
