#pragma once

// The wildcard searches under way that a find next may continue, for the host's directory search.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/host/entry.h"

namespace kovalix {

// A wildcard search under way: the names that matched its pattern when it began, in the order
// they are shown. The position within them lives in the search record, as DOS keeps it there.
struct DirectorySearch {
  HostDirectory directory;
  std::vector<std::string> names;
  std::uint8_t attributeMask = 0;
};

// The searches that a find next may still continue, by number. DOS keeps no host state for a
// search and so never tells its end to anybody; the oldest searches are let go beyond a limit.
class DirectorySearches {
 public:
  [[nodiscard]] std::uint32_t Begin(DirectorySearch search);
  // The search of that number, or nullptr when it is over or was let go.
  [[nodiscard]] const DirectorySearch* Find(std::uint32_t id) const;
  void End(std::uint32_t id);

 private:
  static constexpr std::size_t kKeptSearches = 64;

  std::map<std::uint32_t, DirectorySearch> searches_;
  std::uint32_t lastId_ = 0;
};

}  // namespace kovalix
