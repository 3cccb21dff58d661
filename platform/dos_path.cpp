// Taking a DOS path apart: the drive mapped as the environment said when the services were built,
// the components split at either separator, "." and ".." resolved in the text.
#include "platform/dos_path.h"

#include <climits>
#include <cstdlib>
#include <string_view>

#include "platform/dos_names.h"

namespace kovalix {
namespace {

[[nodiscard]] bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// An empty component passes: an empty name is how a path that ends with a separator comes out.
[[nodiscard]] bool IsAcceptable(std::string_view component, bool wildcardsAllowed) {
  for (const char c : component) {
    if (IsInvalidDosNameCharacter(c) || c == ':') return false;
    if ((c == '?' || c == '*') && !wildcardsAllowed) return false;
  }
  return true;
}

}  // namespace

DriveMappings DriveMappings::FromEnvironment() {
  DriveMappings drives;
  std::string variable = "KOVALIX_DRIVE_X";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    // The placeholder's last letter is overwritten each round, giving KOVALIX_DRIVE_A to
    // KOVALIX_DRIVE_Z; a drive whose variable is unset is not mapped.
    variable.back() = letter;
    if (const char* mapping = std::getenv(variable.c_str())) drives.Map(letter, mapping);
  }
  return drives;
}

// The letter may be in either case but must be A to Z, since the index is not checked. The view is
// of the stored root, so mapping that letter again invalidates it.
std::string_view DriveMappings::RootOf(char letter) const { return roots_[UpperCased(letter) - 'A']; }

void DriveMappings::Map(char letter, std::string root) { roots_[UpperCased(letter) - 'A'] = std::move(root); }

// The name sits behind two NULs and a directory behind one, so dropping one NUL turns the name
// into the last directory; two new NULs then stand before an empty name.
void DosPath::TakeNameAsDirectory() {
  if (Name().empty()) return;
  key_.erase(directoriesEnd_ + 1, 1);
  directoriesEnd_ = key_.size();
  key_.append(2, '\0');
}

DosResult<DosPath> ParseDosPath(std::string_view text, const DriveMappings& drives, Wildcards wildcards) {
  // With no NUL left in the text, those put into the key can only be boundaries.
  text = text.substr(0, text.find('\0'));
  DosPath path;
  std::string& key = path.key_;
  bool rooted = true;
  if (text.size() >= 2 && text[1] == ':' && IsDriveLetter(text[0])) {
    const std::string_view root = drives.RootOf(text[0]);
    // A variable set to nothing counts as no mapping too.
    if (root.empty()) return std::unexpected(DosError::InvalidDrive);
    // Three spare bytes: two for the NULs before the name, one for what TakeNameAsDirectory adds.
    key.reserve(root.size() + text.size() + 3);
    key = root;
    text.remove_prefix(2);
  } else {
    key.reserve(1 + text.size() + 3);
    rooted = !text.empty() && IsSeparator(text[0]);
    key = rooted ? "/" : ".";
  }
  path.rootSize_ = key.size();

  // Everything up to the last separator is directories; what follows it, without its padding
  // blanks, is the name.
  const std::size_t lastSeparator = text.find_last_of("\\/");
  const std::size_t nameStart = lastSeparator == std::string_view::npos ? 0 : lastSeparator + 1;
  std::string_view name = text.substr(nameStart);
  name = name.substr(0, name.find_last_not_of(' ') + 1);
  if (!IsAcceptable(name, wildcards == Wildcards::AllowedInName)) return std::unexpected(DosError::FileNotFound);

  // Each component is kept behind a NUL; ".." takes back the last one kept, found by its NUL.
  const auto keep = [&](std::string_view component) {
    if (component == ".") return;
    const std::size_t last = key.rfind('\0');
    const bool keptOne = last != std::string::npos;
    // With root "/c", "C:\A\..\B\F" leaves "/c", NUL, "B", two NULs, "F". A ".." with nothing to
    // take back is dropped under a rooted path but kept under ".", so "..\..\F" climbs twice.
    if (component == ".." && keptOne && std::string_view(key).substr(last + 1) != "..") {
      key.resize(last);
    } else if (component != ".." || !rooted) {
      key += '\0';
      key += component;
    }
  };
  for (std::size_t start = 0; start < nameStart;) {
    std::size_t end = start;
    while (end < nameStart && !IsSeparator(text[end])) ++end;
    const std::string_view component = text.substr(start, end - start);
    if (!component.empty()) {
      if (!IsAcceptable(component, false)) return std::unexpected(DosError::FileNotFound);
      keep(component);
    }
    start = end + 1;
  }
  // These are directories even without a separator after them, so "A\.." ends as "." with an empty
  // name.
  if (name == "." || name == "..") {
    keep(name);
    name = {};
  }
  path.directoriesEnd_ = key.size();
  key.append(2, '\0');
  key += name;
  return path;
}

// Trailing blanks are already off the name, so a padded device name matches as well.
bool IsExpandedMemoryDevice(const DosPath& path) { return EqualIgnoringCase(path.Name(), kExpandedMemoryDeviceName); }

std::size_t LongestHostPath() { return PATH_MAX - 1; }

}  // namespace kovalix
