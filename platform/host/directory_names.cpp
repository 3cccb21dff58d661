// The names of a host directory as sorted runs, one for each piece a read of it gave: a name
// looked up ignoring case by a binary search in each run, the program's own changes kept beside.
#include "platform/host/directory_names.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/dos/dos_name_match.h"
#include "platform/dos/dos_names.h"

namespace kovalix {
namespace {

// Names in the order of their upper-case forms (a to z folded), a shorter name before a longer
// one that begins with it. Bytes that are equal are equal folded too, so only where the bytes
// differ is a fold looked at.
[[nodiscard]] int CompareFolded(std::string_view a, std::string_view b) {
  const std::size_t common = std::min(a.size(), b.size());
  for (std::size_t i = 0;; ++i) {
    while (i < common && a[i] == b[i]) ++i;
    if (i == common) break;
    const auto x = static_cast<unsigned char>(UpperCased(a[i]));
    const auto y = static_cast<unsigned char>(UpperCased(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

// The order of a run: ignoring case, then, among names that differ only in case, in byte order.
[[nodiscard]] bool InRunOrder(std::string_view a, std::string_view b) {
  const int folded = CompareFolded(a, b);
  return folded != 0 ? folded < 0 : a < b;
}

// Eight bytes of a name, the first as the highest, with a to z upper-cased: all eight at once,
// as a byte's low seven bits plus 0x80 - 'a' reach its high bit just when they are 'a' or more.
// Inlined: a lookup computes it for nearly every name it passes.
[[nodiscard, gnu::always_inline]] inline std::uint64_t FoldedNumber(const char* bytes, std::size_t size) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  constexpr std::uint64_t kHighBits = 0x80 * kOnes;
  std::array<char, 8> part{};
  if (size >= part.size()) {
    std::memcpy(part.data(), bytes, part.size());
  } else {
    std::copy_n(bytes, size, part.begin());
  }
  const std::uint64_t word = __builtin_bswap64(std::bit_cast<std::uint64_t>(part));
  const std::uint64_t low = word & ~kHighBits;
  const std::uint64_t atLeastA = low + (0x80 - 'a') * kOnes;
  const std::uint64_t pastZ = low + (0x80 - 'z' - 1) * kOnes;
  const std::uint64_t lowerCase = atLeastA & ~pastZ & ~word & kHighBits;
  return word - (lowerCase >> 2);  // 'a' - 'A' is 0x80 >> 2
}

// CompareFolded of names with one name, most of them told apart by the folded numbers of their
// first eight bytes alone, which order them as CompareFolded does.
class FoldedComparison {
 public:
  explicit FoldedComparison(std::string_view name) : name_(name), start_(FoldedNumber(name.data(), name.size())) {}

  [[nodiscard]] int operator()(std::string_view other) const {
    const std::uint64_t start = FoldedNumber(other.data(), other.size());
    if (start != start_) return start < start_ ? -1 : 1;
    return CompareFolded(other, name_);
  }

 private:
  std::string_view name_;
  std::uint64_t start_;
};

[[nodiscard]] std::string_view NameAt(const char* bytes, std::uint32_t offset) {
  return {bytes + offset + 1, static_cast<unsigned char>(bytes[offset])};
}

}  // namespace

template <typename Visit>
void DirectoryNames::ForEachTwinInRuns(std::string_view name, Visit visit) const {
  const FoldedComparison compareWithName(name);
  for (const Run& run : runs_) {
    const char* bytes = run.bytes.get();
    // Twins begin no earlier than in the last group whose first name comes before them.
    const auto group = std::ranges::partition_point(
        run.groupStarts, [&](std::uint32_t start) { return compareWithName(NameAt(bytes, start)) < 0; });
    const std::size_t firstGroup = group == run.groupStarts.begin() ? 0 : group - run.groupStarts.begin() - 1;
    std::size_t ordinal = firstGroup * kGroupSize;
    for (std::uint32_t offset = run.groupStarts[firstGroup]; offset < run.size; ++ordinal) {
      const std::string_view candidate = NameAt(bytes, offset);
      const int order = compareWithName(candidate);
      if (order > 0) break;
      if (order == 0) visit(candidate, static_cast<std::size_t>(&run - runs_.data()), ordinal);
      offset += 1 + static_cast<std::uint32_t>(candidate.size());
    }
  }
}

template <typename Visit>
void DirectoryNames::ForEachTwin(std::string_view name, Visit visit) const {
  ForEachTwinInRuns(name, [&](std::string_view twin, std::size_t run, std::size_t ordinal) {
    if (!BitAt(runs_[run].removed, ordinal)) visit(twin, BitAt(runs_[run].regularFiles, ordinal));
  });
  const FoldedComparison compareWithName(name);
  const auto first =
      std::ranges::partition_point(added_, [&](const std::string& added) { return compareWithName(added) < 0; });
  for (auto twin = first; twin != added_.end() && compareWithName(*twin) == 0; ++twin) {
    visit(std::string_view(*twin), false);
  }
}

template <typename Wanted, typename Visit>
void DirectoryNames::ForEachName(Wanted wanted, Visit visit) const {
  for (const Run& run : runs_) {
    std::size_t ordinal = 0;
    for (std::uint32_t offset = 0; offset < run.size; ++ordinal) {
      const std::string_view name = NameAt(run.bytes.get(), offset);
      if (wanted(name) && !BitAt(run.removed, ordinal)) visit(name);
      offset += 1 + static_cast<std::uint32_t>(name.size());
    }
  }
  for (const std::string& name : added_) {
    if (wanted(name)) visit(std::string_view(name));
  }
}

bool DirectoryNames::MarkInRuns(std::string_view name, bool removed) {
  std::optional<std::pair<std::size_t, std::size_t>> place;
  ForEachTwinInRuns(name, [&](std::string_view twin, std::size_t run, std::size_t ordinal) {
    if (twin == name) place.emplace(run, ordinal);
  });
  if (!place) return false;
  const auto [run, ordinal] = *place;
  std::vector<std::uint64_t>& bits = runs_[run].removed;
  if (bits.empty()) {
    if (!removed) return true;
    bits.resize(runs_[run].regularFiles.size());
  }
  const std::uint64_t bit = std::uint64_t{1} << (ordinal % 64);
  bits[ordinal / 64] = removed ? bits[ordinal / 64] | bit : bits[ordinal / 64] & ~bit;
  return true;
}

std::optional<std::string> DirectoryNames::FindIgnoringCase(std::string_view name) const {
  const std::optional<std::string_view> first = TwinsOf(name).first;
  if (!first) return std::nullopt;
  return std::string(*first);
}

DirectoryNames::Twins DirectoryNames::TwinsOf(std::string_view name) const {
  Twins twins;
  ForEachTwin(name, [&](std::string_view twin, bool) {
    twins.exact = twins.exact || twin == name;
    if (!twins.first || twin < *twins.first) twins.first = twin;
  });
  return twins;
}

std::optional<DirectoryNames::Twin> DirectoryNames::PreferredTwin(std::string_view name) const {
  std::optional<Twin> found;
  ForEachTwin(name, [&](std::string_view twin, bool regularFile) {
    if (LookupPrefers(name, twin, found ? std::optional(found->name) : std::nullopt)) found = Twin{twin, regularFile};
  });
  return found;
}

std::optional<std::string> DirectoryNames::FindPreferringExact(std::string_view name) const {
  const std::optional<Twin> found = PreferredTwin(name);
  if (!found) return std::nullopt;
  return std::string(found->name);
}

DirectoryNames::Found DirectoryNames::KindPreferringExact(std::string_view name) const {
  const std::optional<Twin> found = PreferredTwin(name);
  if (!found) return Found::Nothing;
  return found->regularFile ? Found::RegularFile : Found::Other;
}

std::vector<std::string> DirectoryNames::Matching(std::string_view pattern) const {
  std::vector<std::pair<std::string, std::string_view>> found;  // as shown, as on the host
  ForEachName([&](std::string_view name) { return MatchesSearchPattern(pattern, name); },
              [&](std::string_view name) { found.emplace_back(UpperCased(name), name); });
  std::ranges::sort(found);
  std::vector<std::string> matches;
  matches.reserve(found.size());
  for (const auto& [shown, name] : found) matches.emplace_back(name);
  return matches;
}

std::vector<std::string> DirectoryNames::StartingWith(std::string_view prefix) const {
  std::vector<std::string> found;
  ForEachName([&](std::string_view name) { return name.starts_with(prefix); },
              [&](std::string_view name) { found.emplace_back(name); });
  return found;
}

DirectoryNames::ReadName DirectoryNames::NameInPiece(std::uint32_t offset, std::string_view name, bool regularFile) {
  // A host name is at most 255 bytes, so that its length fits the byte in front of it.
  name = name.substr(0, 255);
  const std::array<std::uint64_t, 2> start{FoldedNumber(name.data(), name.size()),
                                           name.size() > 8 ? FoldedNumber(name.data() + 8, name.size() - 8) : 0};
  return {start, offset, static_cast<std::uint8_t>(name.size()), regularFile};
}

void DirectoryNames::AddRun(const char* piece, std::span<ReadName> names) {
  if (names.empty()) return;
  const auto nameOf = [piece](const ReadName& read) { return std::string_view(piece + read.offset, read.size); };
  std::ranges::sort(names, [&](const ReadName& a, const ReadName& b) {
    if (a.foldedStart[0] != b.foldedStart[0]) return a.foldedStart[0] < b.foldedStart[0];
    if (a.foldedStart[1] != b.foldedStart[1]) return a.foldedStart[1] < b.foldedStart[1];
    return InRunOrder(nameOf(a), nameOf(b));
  });
  std::uint32_t size = 0;
  for (const ReadName& read : names) size += 1 + read.size;
  Run run{std::make_unique_for_overwrite<char[]>(size), size, {}, std::vector<std::uint64_t>((names.size() + 63) / 64), {}};
  run.groupStarts.reserve((names.size() + kGroupSize - 1) / kGroupSize);
  std::uint32_t offset = 0;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i % kGroupSize == 0) run.groupStarts.push_back(offset);
    if (names[i].regularFile) run.regularFiles[i / 64] |= std::uint64_t{1} << (i % 64);
    run.bytes[offset] = static_cast<char>(names[i].size);
    std::ranges::copy(nameOf(names[i]), run.bytes.get() + offset + 1);
    offset += 1 + names[i].size;
  }
  runs_.push_back(std::move(run));
}

std::vector<std::string>::iterator DirectoryNames::AddedFrom(std::string_view name) {
  const FoldedComparison compareWithName(name);
  return std::ranges::partition_point(added_, [&](const std::string& added) {
    const int folded = compareWithName(added);
    return folded != 0 ? folded < 0 : added < name;
  });
}

void DirectoryNames::Add(std::string_view name) {
  // A name the runs hold, removed since or not, is there again.
  if (MarkInRuns(name, false)) return;
  const auto at = AddedFrom(name);
  if (at == added_.end() || *at != name) added_.insert(at, std::string(name));
}

void DirectoryNames::Remove(std::string_view name) {
  if (const auto at = AddedFrom(name); at != added_.end() && *at == name) {
    added_.erase(at);
  } else {
    (void)MarkInRuns(name, true);
  }
}

}  // namespace kovalix
