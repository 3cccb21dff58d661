// The dry run's undo: the records it would take out, worked out on the master file's bytes read.
#include "platform/planning/undo.h"

namespace kovalix {

std::expected<std::vector<bool>, std::string> PlanningUndo::TakeOutRecords(const std::string& path,
                                                                          const HostFileIdentity& identity,
                                                                          std::span<const RecordToRemove> records) {
  const auto file = host_.Describe(path);
  if (!file || file->identity != identity) return std::unexpected(std::string("another file"));
  auto bytes = host_.ReadWhole(path);
  if (!bytes) return std::unexpected(std::string("it cannot be read"));
  return RemoveRecords(*bytes, records);
}

}  // namespace kovalix
