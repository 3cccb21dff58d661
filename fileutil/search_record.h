#pragma once

// The directory-search record the utility routines hand the search as its transfer area, and the
// fields of a match read from it.

#include <array>
#include <cstdint>
#include <span>

#include "platform/dos/dos_services.h"

namespace kovalix {

// The attribute mask of a search that every kind of entry matches: read-only, hidden, system,
// volume label, directory, archive.
inline constexpr std::uint8_t kEveryAttribute = 63;

// The 43-byte directory-search record: 21 bytes of search state kept by the platform between a
// find first and its find next calls, then the match's attribute, packed time and date, size
// (low 16 bits first) and NUL-ended name.
struct SearchRecord {
  std::array<std::uint8_t, kTransferAreaSize> bytes{};

  [[nodiscard]] TransferArea Area() { return TransferArea(bytes); }
  [[nodiscard]] std::uint8_t Attribute() const { return bytes[kTransferAreaAttribute]; }
  [[nodiscard]] std::uint16_t PackedTime() const { return Word(kTransferAreaTime); }
  [[nodiscard]] std::uint16_t PackedDate() const { return Word(kTransferAreaDate); }
  [[nodiscard]] std::uint32_t Size() const {
    return static_cast<std::uint32_t>(Word(kTransferAreaSize32)) |
           static_cast<std::uint32_t>(Word(kTransferAreaSize32 + 2)) << 16;
  }
  // All 13 bytes of the name field: the name, its NUL, and whatever the platform left behind it.
  [[nodiscard]] std::span<const std::uint8_t, kTransferAreaNameSize> NameField() const {
    return std::span<const std::uint8_t, kTransferAreaNameSize>(bytes.data() + kTransferAreaName,
                                                                kTransferAreaNameSize);
  }

 private:
  [[nodiscard]] std::uint16_t Word(std::size_t offset) const {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
  }
};

}  // namespace kovalix
