// The dry run's undo: the records it would take out, and a stopped undo's change it would finish,
// worked out on the master file's bytes read.
#include "platform/planning/undo.h"

#include <algorithm>

namespace kovalix {
namespace {

// The master file's bytes, while it is the file of that identity.
std::expected<std::string, std::string> BytesOf(HostUndo& host, const std::string& path, const HostFileIdentity& identity) {
  const auto file = host.Describe(path);
  if (!file || file->identity != identity) return std::unexpected(std::string("another file"));
  auto bytes = host.ReadWhole(path);
  if (!bytes) return std::unexpected(std::string("it cannot be read"));
  return std::move(*bytes);
}

}  // namespace

std::expected<std::vector<bool>, std::string> PlanningUndo::TakeOutRecords(const std::string& path,
                                                                          const HostFileIdentity& identity,
                                                                          std::span<const RecordToRemove> records,
                                                                          const AnnounceChange& announce) {
  auto bytes = BytesOf(host_, path, identity);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string before = *bytes;
  std::vector<bool> removed = RemoveRecords(*bytes, records);
  if (!announce(ChangeBetween(before, *bytes), static_cast<std::size_t>(std::ranges::count(removed, true)))) {
    return std::unexpected(std::string("not journaled"));
  }
  return removed;
}

std::expected<void, std::string> PlanningUndo::FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                            const TailChange& change) {
  const auto bytes = BytesOf(host_, path, identity);
  if (!bytes) return std::unexpected(bytes.error());
  if (!FinishedChange(*bytes, change)) return std::unexpected(std::string("changed since"));
  return {};
}

}  // namespace kovalix
