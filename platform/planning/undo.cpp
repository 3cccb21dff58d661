// The dry run's undo: the records it would take out, and a stopped undo's change it would finish,
// worked out on the master file's bytes read.
#include "platform/planning/undo.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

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

std::expected<void, std::string> PlanningUndo::MoveBack(const std::string& from, const std::string& to,
                                                        const JournaledFile& as) {
  // As the host's, it takes no name that a file holds (but one the plan removed), unless that
  // file is the one a stopped undo gave back already: the host's knows it by its bytes, this by
  // their count and its modification time.
  const auto there = removed_.contains(to) ? std::nullopt : host_.Describe(to);
  const auto here = host_.Describe(from);
  if (there && !(here && there->size == here->size && there->modification == as.modification)) {
    return std::unexpected(std::string(std::strerror(EEXIST)));
  }
  return {};
}

std::expected<void, std::string> PlanningUndo::MoveBackOver(const std::string& from, const std::string& to,
                                                            const HostFileIdentity& over, const JournaledFile&) {
  // As the host's, it takes only the place of that file, and only from a file there to give back.
  const auto there = removed_.contains(to) ? std::nullopt : host_.Describe(to);
  if (!there || there->identity != over) return std::unexpected(std::string("another file"));
  if (!host_.Describe(from)) return std::unexpected(std::string(std::strerror(ENOENT)));
  removed_.insert(from);
  return {};
}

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
