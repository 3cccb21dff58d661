// Taking a DOS path apart: the drive mapped through KOVALIX_DRIVE_X, the components split at either
// separator, "." and ".." resolved in the text.
#include "platform/dos_path.h"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/dos_names.h"

namespace kovalix {
namespace {

[[nodiscard]] bool IsSeparator(char c) { return c == '\\' || c == '/'; }

[[nodiscard]] DosResult<std::string> DriveRoot(char letter) {
  const std::string variable = std::string("KOVALIX_DRIVE_") + UpperCased(letter);
  const char* mapping = std::getenv(variable.c_str());
  if (mapping == nullptr || *mapping == '\0') return std::unexpected(DosError::InvalidDrive);
  return std::string(mapping);
}

[[nodiscard]] std::vector<std::string_view> SplitComponents(std::string_view text) {
  std::vector<std::string_view> components;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || IsSeparator(text[i])) {
      if (i > start) components.push_back(text.substr(start, i - start));
      start = i + 1;
    }
  }
  return components;
}

[[nodiscard]] bool IsAcceptable(std::string_view component, bool wildcardsAllowed) {
  for (const char c : component) {
    if (IsInvalidDosNameCharacter(c) || c == ':') return false;
    if ((c == '?' || c == '*') && !wildcardsAllowed) return false;
  }
  return true;
}

}  // namespace

DosResult<DosPath> ParseDosPath(std::string_view text, Wildcards wildcards) {
  text = text.substr(0, text.find('\0'));
  DosPath path;
  bool rooted = true;
  if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
    auto root = DriveRoot(text[0]);
    if (!root) return std::unexpected(root.error());
    path.root = std::move(*root);
    text.remove_prefix(2);
  } else if (!text.empty() && IsSeparator(text[0])) {
    path.root = "/";
  } else {
    path.root = ".";
    rooted = false;
  }

  std::vector<std::string_view> components = SplitComponents(text);
  const bool namesDirectory = text.empty() || IsSeparator(text.back());
  if (!namesDirectory) {
    std::string_view& last = components.back();
    last = last.substr(0, last.find_last_not_of(' ') + 1);  // padding blanks
  }

  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool isName = !namesDirectory && i + 1 == components.size();
    if (!IsAcceptable(components[i], isName && wildcards == Wildcards::AllowedInName)) {
      return std::unexpected(DosError::FileNotFound);
    }
  }

  std::vector<std::string>& kept = path.directories;
  for (const std::string_view component : components) {
    if (component == ".") continue;
    if (component == ".." && !kept.empty() && kept.back() != "..") {
      kept.pop_back();
    } else if (component != ".." || !rooted) {
      kept.emplace_back(component);
    }
  }
  const bool endsInDot = !components.empty() && (components.back() == "." || components.back() == "..");
  if (!namesDirectory && !endsInDot && !kept.empty()) {
    path.name = std::move(kept.back());
    kept.pop_back();
  }
  return path;
}

bool IsExpandedMemoryDevice(const DosPath& path) { return EqualIgnoringCase(path.name, kExpandedMemoryDeviceName); }

std::size_t LongestHostPath() { return PATH_MAX - 1; }

}  // namespace kovalix
