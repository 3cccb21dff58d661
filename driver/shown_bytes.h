#pragma once

// Bytes of a listing, a name or a path as plain text shows them (the dry run's plan, the run log):
// printable ASCII as it is and every other byte as \xNN, so that the text holds no line end, bell
// or screen control of the bytes'. Also a count of bytes as both write it.

#include <cstdint>
#include <string>
#include <string_view>

namespace kovalix {

[[nodiscard]] std::string ShownBytes(std::string_view bytes);
// Appends one byte to shown as ShownBytes shows it.
void AppendShownByte(std::string& shown, char byte);

// A listing's name field as the plan, the log and the undo show it: without its padding blanks.
[[nodiscard]] std::string ShownName(std::string_view nameField);

// A count of bytes as the plan and the log write it: "1 byte", "3811 bytes".
[[nodiscard]] std::string ByteCount(std::uint64_t count);

}  // namespace kovalix
