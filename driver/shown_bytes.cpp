// Shows bytes as plain text: printable ASCII as it is, every other byte as \xNN; and counts of bytes.
#include "driver/shown_bytes.h"

#include <string>

namespace kovalix {

void AppendShownByte(std::string& shown, char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte >= 0x20 && byte < 0x7F) {
    shown += c;
    return;
  }
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  const char escape[] = {'\\', 'x', kDigits[byte >> 4], kDigits[byte & 0x0F]};
  shown.append(escape, sizeof escape);
}

std::string ShownBytes(std::string_view bytes) {
  std::string shown;
  for (const char c : bytes) AppendShownByte(shown, c);
  return shown;
}

std::string ShownName(std::string_view nameField) {
  return ShownBytes(nameField.substr(0, nameField.find_last_not_of(' ') + 1));
}

std::string ByteCount(std::uint64_t count) { return std::to_string(count) + (count == 1 ? " byte" : " bytes"); }

}  // namespace kovalix
