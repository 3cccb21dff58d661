#pragma once

// How a directory search fills the search record: shared by the host's search and the dry run's.

#include <cstdint>
#include <string_view>

#include "platform/dos/dos_types.h"

namespace kovalix {

// As on DOS, ordinary files always match; hidden, system and directory entries only when the
// mask holds their bit.
[[nodiscard]] bool SearchMaskAdmits(std::uint8_t mask, std::uint8_t attributes);

// Fills the match part of the record: attribute, packed time and date, size (at most what 32
// bits hold), and the name in upper case (cut to the field's 12 characters) ended by a NUL.
void PutSearchMatch(TransferArea area, std::string_view name, std::uint8_t attributes, DosFileStamp stamp,
                    std::uint64_t size);

}  // namespace kovalix
