#pragma once

// DOS attributes of host entries: read-only from the owner's write bit, hidden and system from the
// user.DOSATTRIB extended attribute that file servers keep.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kovalix {

// The extended attribute in which file servers keep a file's DOS attributes.
inline constexpr const char* kDosAttributeName = "user.DOSATTRIB";

// Read-only as DOS sees it: the owner's write permission bit is clear, whoever runs the program.
[[nodiscard]] bool IsReadOnly(const struct stat& status);

// The hidden and system bits of a user.DOSATTRIB value: the attribute byte as hex text
// ("0x22"), which may be followed by a NUL and a binary record. 0 for a value of any other form.
[[nodiscard]] std::uint8_t HiddenAndSystemBits(std::string_view dosAttribValue);

// The attributes that the status alone tells: directory, archive and read-only.
[[nodiscard]] std::uint8_t StatusAttributes(const struct stat& status);

// The hidden and system bits of the entry name relative to the directory descriptor directoryFd
// (AT_FDCWD for a whole path), read from its user.DOSATTRIB: through the descriptor where the
// kernel can (getxattrat), otherwise through throughPath, a path that reaches the same entry.
[[nodiscard]] std::uint8_t ReadHiddenAndSystemAt(int directoryFd, const std::string& name, const std::string& throughPath);

}  // namespace kovalix
