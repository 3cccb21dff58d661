#pragma once

// DOS attributes of host entries: read-only from the owner's write bit, hidden and system from the
// user.DOSATTRIB extended attribute that file servers keep.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace kovalix {

// Read-only as DOS sees it: the owner's write permission bit is clear, whoever runs the program.
[[nodiscard]] bool IsReadOnly(const struct stat& status);

// The hidden and system bits of a user.DOSATTRIB value: the attribute byte as hex text
// ("0x22"), which may be followed by a NUL and a binary record. 0 for a value of any other form.
[[nodiscard]] std::uint8_t HiddenAndSystemBits(std::string_view dosAttribValue);

// The DOS attributes of the host entry at path: directory for a directory, archive for a
// regular file, read-only from the owner write bit, hidden and system from user.DOSATTRIB.
[[nodiscard]] std::uint8_t DosAttributesOf(const std::string& path, const struct stat& status);

// The attributes that the status alone tells: directory, archive and read-only.
[[nodiscard]] std::uint8_t StatusAttributes(const struct stat& status);

// The hidden and system bits of the host entry at path, read from its user.DOSATTRIB.
[[nodiscard]] std::uint8_t ReadHiddenAndSystem(const std::string& path);

}  // namespace kovalix
