// The dry run's undo: the records it would take out, and a stopped undo's change it would finish,
// worked out on the master file's bytes read; what it gives back, removes and writes made in the
// dry run's own files.
#include "platform/planning/undo.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

namespace kovalix {
namespace {

// The master file's bytes, while it is the file of that identity.
std::expected<std::string, std::string> BytesOf(UndoServices& host, const std::string& path, const HostFileIdentity& identity) {
  const auto file = host.Describe(path);
  // As the host's, it changes no file through a link.
  if (file && S_ISLNK(file->mode)) return std::unexpected(std::string(std::strerror(ELOOP)));
  if (!file || file->identity != identity) return std::unexpected(std::string("another file"));
  auto bytes = host.ReadWhole(path);
  if (!bytes) return std::unexpected(std::string("it cannot be read"));
  return std::move(*bytes);
}

}  // namespace

std::optional<JournaledFile> PlanningUndo::Describe(const std::string& path) {
  if (removed_.contains(path)) return std::nullopt;
  std::optional<JournaledFile> file = host_.Describe(path);
  if (!placed_.contains(path)) return file;
  const auto snapshot = files_.TakeFileSnapshot(path);
  if (!snapshot) return std::nullopt;
  if (!file) {
    file.emplace();
    file->path = path;
  }
  file->identity = snapshot->identity;
  file->size = snapshot->size;
  file->mode = snapshot->mode;
  file->modification = HostTime{snapshot->dataChangeSeconds, snapshot->dataChangeNanoseconds};
  file->change = HostTime{snapshot->changeSeconds, snapshot->changeNanoseconds};
  return file;
}

std::optional<std::string> PlanningUndo::ReadWhole(const std::string& path) {
  if (removed_.contains(path)) return std::nullopt;
  if (!placed_.contains(path)) return host_.ReadWhole(path);
  const auto file = files_.OpenFile(path, OpenAccess::Read);
  if (!file) return std::nullopt;
  std::string bytes;
  std::array<std::uint8_t, 32768> chunk{};
  for (auto got = files_.ReadFile(*file, chunk); got && *got != 0; got = files_.ReadFile(*file, chunk)) {
    bytes.append(reinterpret_cast<const char*>(chunk.data()), *got);
  }
  (void)files_.CloseFile(*file);
  return bytes;
}

void PlanningUndo::Place(const std::string& from, const std::string& to) {
  const auto source = files_.OpenCopySource(from, nullptr);
  if (!source) return;
  if (const auto destination = files_.CreateCopyDestination(to, *source)) {
    for (auto copied = files_.CopyRestOfFile(*destination, *source); copied && *copied != 0;) {
      copied = files_.CopyRestOfFile(*destination, *source);
    }
    if (files_.PlaceCopy(*destination)) {
      removed_.erase(to);
      placed_.insert(to);
    }
    (void)files_.CloseFile(*destination);
  }
  (void)files_.CloseFile(*source);
}

void PlanningUndo::Delete(const std::string& path) {
  if (const auto snapshot = files_.TakeFileSnapshot(path)) (void)files_.DeleteUnchangedFile(path, *snapshot);
  placed_.erase(path);
  removed_.insert(path);
}

void PlanningUndo::PutBytes(const std::string& path, std::string_view bytes) {
  const auto file = files_.CreateReplacement(path);
  if (!file) return;
  constexpr std::size_t kChunk = 32768;
  for (std::size_t at = 0; at < bytes.size(); at += kChunk) {
    const std::string_view chunk = bytes.substr(at, kChunk);
    if (!files_.WriteFile(*file, std::span(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size()))) break;
  }
  if (files_.PlaceCopy(*file)) placed_.insert(path);
  (void)files_.CloseFile(*file);
}

std::expected<void, std::string> PlanningUndo::MoveBack(const std::string& from, const std::string& to,
                                                        const JournaledFile& as) {
  // As the host's, it takes no name that a file holds (but one the plan removed), unless that
  // file is the one a stopped undo gave back already: the host's knows it by its bytes, this by
  // their count and its modification time.
  const auto there = Describe(to);
  const auto here = Describe(from);
  if (there && !(here && there->size == here->size && there->modification == as.modification)) {
    return std::unexpected(std::string(std::strerror(EEXIST)));
  }
  if (!there) Place(from, to);
  Delete(from);
  return {};
}

std::expected<void, std::string> PlanningUndo::MoveBackOver(const std::string& from, const std::string& to,
                                                            const HostFileIdentity& over, const JournaledFile&) {
  // As the host's, it takes only the place of that file, and only from a file there to give back.
  const auto there = Describe(to);
  if (!there || there->identity != over) return std::unexpected(std::string("another file"));
  if (!Describe(from)) return std::unexpected(std::string(std::strerror(ENOENT)));
  removed_.insert(from);
  Place(from, to);
  return {};
}

std::expected<void, std::string> PlanningUndo::Remove(const std::string& path, const HostFileIdentity&) {
  Delete(path);
  return {};
}

std::expected<std::vector<bool>, std::string> PlanningUndo::TakeOutRecords(const std::string& path,
                                                                          const HostFileIdentity& identity,
                                                                          std::span<const RecordToRemove> records,
                                                                          const AnnounceChange& announce) {
  auto bytes = BytesOf(*this, path, identity);
  if (!bytes) return std::unexpected(bytes.error());
  const std::string before = *bytes;
  std::vector<bool> removed = RemoveRecords(*bytes, records);
  if (!announce(ChangeBetween(before, *bytes), static_cast<std::size_t>(std::ranges::count(removed, true)))) {
    return std::unexpected(std::string("not journaled"));
  }
  PutBytes(path, *bytes);
  return removed;
}

std::expected<void, std::string> PlanningUndo::FinishChange(const std::string& path, const HostFileIdentity& identity,
                                                            const TailChange& change) {
  const auto bytes = BytesOf(*this, path, identity);
  if (!bytes) return std::unexpected(bytes.error());
  const std::optional<std::string> finished = FinishedChange(*bytes, change);
  if (!finished) return std::unexpected(std::string("changed since"));
  PutBytes(path, *finished);
  return {};
}

}  // namespace kovalix
