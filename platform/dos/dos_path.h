#pragma once

// DOS path texts taken apart into the host directory they start from, their directories and their
// name, with the errors DOS gives for a text no path can be.

#include <array>
#include <cstdint>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

#include "platform/dos/dos_error.h"

namespace kovalix {

enum class Wildcards : std::uint8_t { NotFound, AllowedInName };

// The host directories that the drive letters stand for: KOVALIX_DRIVE_A to KOVALIX_DRIVE_Z as
// the environment held them when the services of a run were built. A drive whose variable is
// unset or empty has none.
class DriveMappings {
 public:
  [[nodiscard]] static DriveMappings FromEnvironment();

  // The host directory of the drive letter, in either case; empty when it has none.
  [[nodiscard]] std::string_view RootOf(char letter) const;
  // Maps the drive letter to root (no mapping when root is empty).
  void Map(char letter, std::string root);

 private:
  std::array<std::string, 26> roots_;
};

// A DOS path text taken apart. The path is looked up from its root, a host directory: the mapping
// of its drive, "/" for a path that starts with a separator, "." otherwise. The parts are kept in
// one text, the key under which the platform keeps what it learnt of the path: the root, a NUL and
// each directory, two NULs, the name. No part holds a NUL, so no two paths share a key.
class DosPath {
 public:
  // The directories of a path, in order, each a view into the path.
  class DirectoryList {
   public:
    class Iterator {
     public:
      using value_type = std::string_view;
      using difference_type = std::ptrdiff_t;
      Iterator() = default;
      explicit Iterator(std::string_view rest) : rest_(rest) {}
      [[nodiscard]] std::string_view operator*() const { return rest_.substr(1, rest_.find('\0', 1) - 1); }
      Iterator& operator++() {
        const std::size_t next = rest_.find('\0', 1);
        rest_.remove_prefix(next == std::string_view::npos ? rest_.size() : next);
        return *this;
      }
      Iterator operator++(int) {
        Iterator before = *this;
        ++*this;
        return before;
      }
      [[nodiscard]] bool operator==(const Iterator& other) const { return rest_.size() == other.rest_.size(); }

     private:
      std::string_view rest_;  // a NUL before each directory still to come
    };

    explicit DirectoryList(std::string_view separated) : separated_(separated) {}
    [[nodiscard]] Iterator begin() const { return Iterator(separated_); }
    [[nodiscard]] Iterator end() const { return Iterator(separated_.substr(separated_.size())); }
    [[nodiscard]] bool empty() const { return separated_.empty(); }

   private:
    std::string_view separated_;
  };

  [[nodiscard]] std::string_view Root() const { return Key().substr(0, rootSize_); }
  [[nodiscard]] DirectoryList Directories() const {
    return DirectoryList(Key().substr(rootSize_, directoriesEnd_ - rootSize_));
  }
  // The last component without its padding blanks; empty when the path ends with a separator
  // (or "." or ".."), and then the path names the last directory itself.
  [[nodiscard]] std::string_view Name() const { return Key().substr(directoriesEnd_ + 2); }

  // The key of the root and the directories alone, the directory path that the name is in.
  [[nodiscard]] std::string_view DirectoryKey() const { return Key().substr(0, directoriesEnd_); }
  // The key of the whole path.
  [[nodiscard]] std::string_view Key() const { return {onHeap_.empty() ? inPlace_.data() : onHeap_.data(), size_}; }

  // The name becomes the last directory: the path then names that directory itself.
  void TakeNameAsDirectory();

 private:
  friend DosResult<DosPath> ParseDosPath(std::string_view text, const DriveMappings& drives, Wildcards wildcards);

  // Room for a key of at most size bytes, in place or on the heap; SetSize then tells its length.
  [[nodiscard]] char* Room(std::size_t size);
  void SetSize(std::size_t size);

  // The key's bytes lie in place for a path of ordinary length, so that taking one apart costs no
  // allocation, and on the heap beyond that (never empty there: a key holds two NULs at least).
  static constexpr std::size_t kInPlace = 128;
  std::array<char, kInPlace> inPlace_{};
  std::string onHeap_;
  std::size_t size_ = 0;
  std::size_t rootSize_ = 0;
  std::size_t directoriesEnd_ = 0;
};

// Takes a DOS path text apart, its drive mapped through drives. The text ends at its first NUL, as
// DOS reads it. "\" and "/" both separate and empty components are skipped; "." is dropped and
// ".." takes back the component before it (never above root when the path has a drive or starts
// with a separator). Errors: InvalidDrive for a drive without a mapping; FileNotFound for a
// character DOS names cannot hold, for a ":" anywhere but after the drive letter, and for "?" or
// "*" unless wildcards are allowed and they stand in the last component.
[[nodiscard]] DosResult<DosPath> ParseDosPath(std::string_view text, const DriveMappings& drives, Wildcards wildcards);

// The device of the expanded-memory manager (kExpandedMemoryDeviceName), whatever directory the
// path gives and whatever the case.
[[nodiscard]] bool IsExpandedMemoryDevice(const DosPath& path);

// The longest path text the host takes, without the NUL that ends it there.
[[nodiscard]] std::size_t LongestHostPath();

}  // namespace kovalix
