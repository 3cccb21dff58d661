// The searches by number, the oldest let go beyond the limit.
#include "platform/host/directory_search.h"

namespace kovalix {

std::uint32_t DirectorySearches::Begin(DirectorySearch search) {
  if (searches_.size() >= kKeptSearches) searches_.erase(searches_.begin());  // the oldest
  ++lastId_;
  if (lastId_ == 0) ++lastId_;  // 0 stands for no search
  searches_[lastId_] = std::move(search);
  return lastId_;
}

const DirectorySearch* DirectorySearches::Find(std::uint32_t id) const {
  const auto found = searches_.find(id);
  return found == searches_.end() ? nullptr : &found->second;
}

void DirectorySearches::End(std::uint32_t id) { searches_.erase(id); }

}  // namespace kovalix
