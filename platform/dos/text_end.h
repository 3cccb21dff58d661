#pragma once

// Where the text of a DOS text file ends, which is where an append to it goes: at the first Ctrl-Z
// within the file's last 128 bytes, which the append writes over, else at the file's end. The
// host's appends and the dry run's find it by the same rule.

#include <algorithm>
#include <cstdint>
#include <span>

namespace kovalix {

// How far back from a file's end a Ctrl-Z ends its text.
inline constexpr std::uint64_t kCtrlZSearchSize = 128;

// Where the bytes in which a Ctrl-Z is looked for begin, in a file of size bytes.
[[nodiscard]] constexpr std::uint64_t CtrlZSearchStart(std::uint64_t size) {
  return size - std::min(size, kCtrlZSearchSize);
}

// Where the text of a file of size bytes ends, from tail, its bytes read from CtrlZSearchStart(size)
// on (fewer where the file ended sooner): at the first Ctrl-Z among them, else at size.
[[nodiscard]] constexpr std::uint64_t TextEnd(std::uint64_t size, std::span<const std::uint8_t> tail) {
  constexpr std::uint8_t kCtrlZ = 0x1A;
  const auto ctrlZ = std::ranges::find(tail, kCtrlZ);
  if (ctrlZ == tail.end()) return size;
  return CtrlZSearchStart(size) + static_cast<std::uint64_t>(ctrlZ - tail.begin());
}

}  // namespace kovalix
