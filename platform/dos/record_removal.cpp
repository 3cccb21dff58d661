// Takes records out of a master file's bytes, from the last offset to the first, and finishes
// such a change of a file's tail where it was stopped part way.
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

TailChange ChangeBetween(std::string_view bytes, std::string_view changed) {
  const auto differ = std::ranges::mismatch(bytes, changed);
  const auto from = static_cast<std::size_t>(differ.in1 - bytes.begin());
  return TailChange{from, std::string(bytes.substr(from)), std::string(changed.substr(from))};
}

std::optional<std::string> FinishedChange(std::string_view now, const TailChange& change) {
  if (now.size() < change.offset) return std::nullopt;
  const std::string_view tail = now.substr(change.offset);
  const std::string_view before = change.before;
  const std::string_view after = change.after;
  // Unfinished: every byte of the old tail's span is the old one or the new one, as a write of
  // the new bytes stopped anywhere leaves it, and the file not yet cut.
  bool unfinished = tail.size() >= before.size();
  for (std::size_t i = 0; unfinished && i < before.size(); ++i) {
    unfinished = tail[i] == before[i] || (i < after.size() && tail[i] == after[i]);
  }
  if (unfinished) {
    return std::string(now.substr(0, change.offset)).append(after).append(tail.substr(before.size()));
  }
  if (tail.starts_with(after)) return std::string(now);
  return std::nullopt;
}

}  // namespace kovalix
