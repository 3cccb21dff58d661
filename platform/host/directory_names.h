#pragma once

// The names one host directory held when it was read, kept so that a lookup ignoring case or a
// search with wildcards answers without reading the directory again.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovalix {

// The names one host directory held when it was read, ordered ignoring case. Each piece of the
// directory as the host hands it over becomes a run: its names one after another, each behind its
// length byte, sorted by their upper-case form and then by their bytes, with the place of every
// sixteenth name kept for a binary search, and a bit for each that tells it a regular file. A
// directory of a million names so costs little more than its names themselves, some 13 MB, and
// no allocation per name. The program's own creates
// and deletes since the read are kept beside the runs.
class DirectoryNames {
 public:
  DirectoryNames() = default;
  DirectoryNames(DirectoryNames&&) noexcept = default;
  DirectoryNames& operator=(DirectoryNames&&) noexcept = default;

  // The first name in byte order that equals name ignoring the case of a to z.
  [[nodiscard]] std::optional<std::string> FindIgnoringCase(std::string_view name) const;
  // Both at once: whether the directory holds name itself, and what FindIgnoringCase finds. The
  // view is good while these names are.
  struct Twins {
    bool exact = false;
    std::optional<std::string_view> first;
  };
  [[nodiscard]] Twins TwinsOf(std::string_view name) const;
  // The name itself when the directory holds it, as a lookup prefers it; otherwise as
  // FindIgnoringCase.
  [[nodiscard]] std::optional<std::string> FindPreferringExact(std::string_view name) const;
  // What FindPreferringExact would find, as the read of the directory told its kind: nothing, a
  // regular file, or an entry of another kind or of a kind not told (a link, a name the program
  // added since).
  enum class Found : std::uint8_t { Nothing, RegularFile, Other };
  [[nodiscard]] Found KindPreferringExact(std::string_view name) const;
  // Every name that matches a search pattern's last component, in the byte order of the names
  // as a search shows them (upper case), names that differ only in case in their own order.
  [[nodiscard]] std::vector<std::string> Matching(std::string_view pattern) const;
  // Every name that begins with prefix, exactly as it stands, in no particular order.
  [[nodiscard]] std::vector<std::string> StartingWith(std::string_view prefix) const;

  // True when a change made in the same clock tick as the read may not be in these names: the
  // directory's change time then need not differ afterwards. A lookup that finds nothing reads
  // the directory again before it believes that.
  [[nodiscard]] bool MayMissChanges() const { return mayMissChanges_; }

 private:
  friend class KeptNames;

  // A name in a piece of the directory as a read gives it: where it lies in the piece, and
  // whether the read told it a regular file. Its first sixteen bytes upper-cased, as two numbers,
  // make most comparisons of the piece's sort a comparison of numbers.
  struct ReadName {
    std::array<std::uint64_t, 2> foldedStart{};
    std::uint32_t offset = 0;
    std::uint8_t size = 0;
    bool regularFile = false;
  };
  // The names of a piece, as one run; a name longer than 255 bytes is cut there.
  [[nodiscard]] static ReadName NameInPiece(std::uint32_t offset, std::string_view name, bool regularFile);
  void AddRun(const char* piece, std::span<ReadName> names);
  void Add(std::string_view name);
  void Remove(std::string_view name);
  // The first of the added names that does not come before name in the runs' order.
  [[nodiscard]] std::vector<std::string>::iterator AddedFrom(std::string_view name);

  struct Run {
    std::unique_ptr<char[]> bytes;
    std::uint32_t size = 0;
    std::vector<std::uint32_t> groupStarts;  // where every kGroupSize-th name begins
    std::vector<std::uint64_t> regularFiles;  // a bit for each name, in order: read as a regular file
    std::vector<std::uint64_t> removed;  // a bit for each: removed by the program since (none yet: empty)
  };
  [[nodiscard]] static bool BitAt(const std::vector<std::uint64_t>& bits, std::size_t ordinal) {
    return ordinal / 64 < bits.size() && (bits[ordinal / 64] >> (ordinal % 64) & 1) != 0;
  }
  static constexpr std::size_t kGroupSize = 16;

  // Calls visit with every name of the runs that equals name ignoring case, removed ones too, with
  // the number of its run and its place there.
  template <typename Visit>
  void ForEachTwinInRuns(std::string_view name, Visit visit) const;
  // Calls visit with every name that equals name ignoring case, and whether it was read as a
  // regular file.
  template <typename Visit>
  void ForEachTwin(std::string_view name, Visit visit) const;
  // Calls visit with every name that wanted admits.
  template <typename Wanted, typename Visit>
  void ForEachName(Wanted wanted, Visit visit) const;
  // Marks name removed, or no longer removed, where the runs hold it; false when they do not.
  bool MarkInRuns(std::string_view name, bool removed);
  // The twin of name that a lookup takes: name itself when held, else the first in byte order.
  struct Twin {
    std::string_view name;
    bool regularFile = false;
  };
  [[nodiscard]] std::optional<Twin> PreferredTwin(std::string_view name) const;

  std::vector<Run> runs_;
  // Names the program added since (kept in the runs' order); those it removed are marked in the runs.
  std::vector<std::string> added_;
  bool mayMissChanges_ = false;
};

}  // namespace kovalix
