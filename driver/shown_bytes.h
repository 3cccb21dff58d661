#pragma once

// Bytes of a listing, a name or a path as plain text shows them (the dry run's plan, the run log):
// printable ASCII as it is and every other byte as \xNN, so that the text holds no line end, bell
// or screen control of the bytes'.

#include <string>
#include <string_view>

namespace kovalix {

[[nodiscard]] std::string ShownBytes(std::string_view bytes);

}  // namespace kovalix
