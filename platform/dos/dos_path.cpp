// Taking a DOS path apart: the drive mapped as the environment said when the services were built,
// the components split at either separator, "." and ".." resolved in the text.
#include "platform/dos/dos_path.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// What a byte is in a path: a separator, a byte no component holds, a wildcard, or none of these.
enum ByteClass : std::uint8_t { kOrdinary = 0, kSeparator = 1, kRefused = 2, kWildcard = 4 };

constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (std::size_t byte = 0; byte < classes.size(); ++byte) {
    const auto c = static_cast<char>(byte);
    if (c == '\\' || c == '/') {
      classes[byte] = kSeparator;
    } else if (IsInvalidDosNameCharacter(c) || c == ':') {
      classes[byte] = kRefused;
    } else if (c == '?' || c == '*') {
      classes[byte] = kWildcard;
    }
  }
  return classes;
}();

[[nodiscard]] std::uint8_t ClassOf(char c) { return kByteClasses[static_cast<unsigned char>(c)]; }

}  // namespace

DriveMappings DriveMappings::FromEnvironment() {
  DriveMappings drives;
  std::string variable = "KOVALIX_DRIVE_X";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    variable.back() = letter;
    if (const char* mapping = std::getenv(variable.c_str())) drives.Map(letter, mapping);
  }
  return drives;
}

std::string_view DriveMappings::RootOf(char letter) const { return roots_[UpperCased(letter) - 'A']; }

void DriveMappings::Map(char letter, std::string root) { roots_[UpperCased(letter) - 'A'] = std::move(root); }

char* DosPath::Room(std::size_t size) {
  if (size <= kInPlace) {
    onHeap_.clear();
    return inPlace_.data();
  }
  onHeap_.resize(size);
  return onHeap_.data();
}

void DosPath::SetSize(std::size_t size) {
  size_ = size;
  if (!onHeap_.empty()) onHeap_.resize(size);
}

void DosPath::TakeNameAsDirectory() {
  if (Name().empty()) return;
  std::string key(Key());
  key.erase(directoriesEnd_ + 1, 1);
  directoriesEnd_ = key.size();
  key.append(2, '\0');
  std::ranges::copy(key, Room(key.size()));
  SetSize(key.size());
}

DosResult<DosPath> ParseDosPath(std::string_view text, const DriveMappings& drives, Wildcards wildcards) {
  text = text.substr(0, text.find('\0'));
  std::string_view root = ".";
  bool rooted = true;
  if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
    root = drives.RootOf(text[0]);
    if (root.empty()) return std::unexpected(DosError::InvalidDrive);
    text.remove_prefix(2);
  } else if (!text.empty() && ClassOf(text[0]) == kSeparator) {
    root = "/";
  } else {
    rooted = false;
  }

  // Written in place: each directory kept is one NUL and its bytes, which is no longer than the
  // component and the separator after it.
  DosPath path;
  char* const key = path.Room(root.size() + text.size() + 2);
  char* end = std::ranges::copy(root, key).out;
  char* const directories = end;
  const auto keep = [&](std::string_view component) {
    if (component == ".") return;
    if (component == "..") {
      const std::string_view kept(directories, end - directories);
      const std::size_t last = kept.rfind('\0');
      if (last != std::string_view::npos && kept.substr(last + 1) != "..") {
        end = directories + last;
        return;
      }
      if (rooted) return;
    }
    *end++ = '\0';
    end = std::ranges::copy(component, end).out;
  };
  // One pass: every component that a separator ends is a directory; what follows the last
  // separator, without its padding blanks, is the name. The classes of each component's bytes
  // are gathered as it is passed.
  std::size_t start = 0;
  std::uint8_t seen = kOrdinary;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const std::uint8_t byteClass = ClassOf(text[i]);
    if (byteClass != kSeparator) {
      seen |= byteClass;
      continue;
    }
    if (seen != kOrdinary) return std::unexpected(DosError::FileNotFound);
    if (i > start) keep(text.substr(start, i - start));
    start = i + 1;
  }
  const std::uint8_t refusedInName = wildcards == Wildcards::AllowedInName ? kRefused : kRefused | kWildcard;
  if ((seen & refusedInName) != 0) return std::unexpected(DosError::FileNotFound);
  std::string_view name = text.substr(start);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  if (name == "." || name == "..") {
    keep(name);
    name = {};
  }
  path.directoriesEnd_ = static_cast<std::size_t>(end - key);
  *end++ = '\0';
  *end++ = '\0';
  end = std::ranges::copy(name, end).out;
  path.SetSize(static_cast<std::size_t>(end - key));
  path.rootSize_ = root.size();
  return path;
}

bool IsExpandedMemoryDevice(const DosPath& path) { return EqualIgnoringCase(path.Name(), kExpandedMemoryDeviceName); }

std::size_t LongestHostPath() { return PATH_MAX - 1; }

}  // namespace kovalix
