// Which entries a search's attribute mask admits, and a match put in the search record: attribute,
// stamp, size cut to 32 bits and the upper-cased name.
#include "platform/dos/search_match.h"

#include <algorithm>
#include <span>
#include <string>

#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

void PutWord(TransferArea area, std::size_t offset, std::uint16_t value) {
  area[offset] = static_cast<std::uint8_t>(value);
  area[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

}  // namespace

bool SearchMaskAdmits(std::uint8_t mask, std::uint8_t attributes) {
  constexpr std::uint8_t kSpecial = kAttributeHidden | kAttributeSystem | kAttributeDirectory;
  return (attributes & kSpecial & ~mask) == 0;
}

void PutSearchMatch(TransferArea area, std::string_view name, std::uint8_t attributes, DosFileStamp stamp,
                    std::uint64_t size) {
  area[kTransferAreaAttribute] = attributes;
  PutWord(area, kTransferAreaTime, stamp.time);
  PutWord(area, kTransferAreaDate, stamp.date);
  const auto size32 = static_cast<std::uint32_t>(std::min<std::uint64_t>(size, UINT32_MAX));
  PutWord(area, kTransferAreaSize32, static_cast<std::uint16_t>(size32));
  PutWord(area, kTransferAreaSize32 + 2, static_cast<std::uint16_t>(size32 >> 16));
  const std::span<std::uint8_t> field = area.subspan(kTransferAreaName, kTransferAreaNameSize);
  std::ranges::fill(field, std::uint8_t{0});
  const std::string shown = UpperCased(name.substr(0, kTransferAreaNameSize - 1));
  std::ranges::copy(shown, field.begin());
}

}  // namespace kovalix
