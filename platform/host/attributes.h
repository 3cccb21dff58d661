#pragma once

// DOS attributes of host entries: read-only from the owner's write bit, hidden and system from the
// user.DOSATTRIB extended attribute that file servers keep.

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/host/entry.h"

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

// The hidden and system bits of the directory's entry name, read from its user.DOSATTRIB: through
// the directory's descriptor where the kernel can (getxattrat), otherwise through a path that
// reaches the same entry (HostDirectory::Through).
[[nodiscard]] std::uint8_t ReadHiddenAndSystemAt(const HostDirectory& directory, std::string_view name);

}  // namespace kovalix
