// Takes records out of a master file's bytes, from the last offset to the first.
#include "platform/dos/record_removal.h"

#include <algorithm>
#include <numeric>

namespace kovalix {

std::vector<bool> RemoveRecords(std::string& bytes, std::span<const RecordToRemove> records) {
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::ranges::sort(order, [&](std::size_t a, std::size_t b) { return records[a].offset > records[b].offset; });
  std::vector<bool> removed(records.size(), false);
  for (const std::size_t i : order) {
    const RecordToRemove& record = records[i];
    if (record.offset > bytes.size() || bytes.compare(record.offset, record.bytes.size(), record.bytes) != 0) continue;
    bytes.erase(record.offset, record.bytes.size());
    // Where the file ended with the record, it ends as it did before it.
    if (record.offset == bytes.size()) bytes += record.overwritten;
    removed[i] = true;
  }
  return removed;
}

}  // namespace kovalix
