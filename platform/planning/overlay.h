#pragma once

// What a dry run's services keep of the changes its run would make to the host: the files it
// would write or make, with their sizes, stamps and identities, and the names it would give or
// take away in each directory. The planning files and the planning search look names up through
// it, so that a later call of the same run meets what the earlier ones left; the host itself is
// only looked at.

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/host/directory_index.h"
#include "platform/host/file_refusals.h"
#include "platform/dos/dos_path.h"
#include "platform/dos/dos_types.h"
#include "platform/host/path_resolution.h"

namespace kovalix {

// A file as the run would leave it, where it differs from the host's or is new.
struct PlannedFile {
  HostFileIdentity identity;
  std::uint64_t size = 0;
  DosFileStamp stamp;
  std::uint8_t attributes = kAttributeArchive;
  // Moves with every change the plan makes to the file, as the host's change time would.
  std::int64_t changes = 0;
  // The first hostBytes bytes are the host file's own; those after are written, and held, unless
  // the file is a copy, whose bytes the plan never reads or holds.
  std::uint64_t hostBytes = 0;
  std::string written;
  bool holdsBytes = true;
};

// What a path names under the plan.
struct PlannedEntry {
  PlannedEntry(HostDirectory in, HostFileIdentity inIdentity, std::string entryName)
      : directory(std::move(in)), directoryIdentity(inIdentity), name(std::move(entryName)) {}

  HostDirectory directory;
  HostFileIdentity directoryIdentity;
  std::string name;                // the host name, or the name as given when there is none
  std::optional<HostEntry> host;   // the host's entry under the name, when the plan left it there
  PlannedFile* planned = nullptr;  // the file under the name, when the plan changed or made it

  [[nodiscard]] bool Exists() const { return host.has_value() || planned != nullptr; }
  // Of an entry that exists: which file it is, its size, and its facts for the file rules.
  [[nodiscard]] HostFileIdentity Identity() const;
  [[nodiscard]] std::uint64_t Size() const;
  [[nodiscard]] FileFacts Facts() const;
};

class PlanningOverlay {
 public:
  explicit PlanningOverlay(DirectoryIndex& index) : index_(index) {}
  PlanningOverlay(const PlanningOverlay&) = delete;
  PlanningOverlay& operator=(const PlanningOverlay&) = delete;

  [[nodiscard]] DirectoryIndex& Index() { return index_; }

  // The entry the whole path names, looked up as the host's files look it up (an exact name
  // first, then the first in byte order that matches ignoring case) among the names the host
  // holds and the plan has left, and those the plan has given.
  [[nodiscard]] DosResult<PlannedEntry> Look(const DosPath& path);
  [[nodiscard]] DosResult<PlannedEntry> LookUp(const HostDirectory& directory, std::string_view name);
  // The entry of exactly that host name in the directory, as the plan has left it.
  [[nodiscard]] DosResult<PlannedEntry> Exact(const HostDirectory& directory, std::string_view name);

  // Whether the plan has changed nothing yet: the host is then all there is to see.
  [[nodiscard]] bool Unchanged() const { return names_.empty() && files_.empty(); }
  // The names of the directory that match a search pattern, as the host's search orders them:
  // those the host holds and the plan left, and those the plan gave.
  [[nodiscard]] DosResult<std::vector<std::string>> Matching(const HostDirectory& directory, std::string_view pattern);

  // The host file of the entry as the plan is to change it: the host's state the first time.
  [[nodiscard]] PlannedFile& Plan(const HostEntry& host);
  // A file that the plan makes, not yet under any name.
  [[nodiscard]] PlannedFile NewFile();
  // The file made by NewFile, kept by the plan from now on.
  PlannedFile& Keep(PlannedFile file);
  // The file that the plan has changed or made, by its identity; nullptr for any other.
  [[nodiscard]] PlannedFile* Find(const HostFileIdentity& identity);

  // The plan's own changes of names: the file now under the name, or no file there any more.
  void Place(const HostFileIdentity& directory, const std::string& name, const HostFileIdentity& file);
  void Remove(const HostFileIdentity& directory, const std::string& name);

 private:
  // Per directory, its names that the plan changed: the file under each now, or none.
  using ChangedNames = std::map<std::string, std::optional<HostFileIdentity>, std::less<>>;

  [[nodiscard]] PlannedEntry FromHost(PlannedEntry entry, HostEntry host);
  [[nodiscard]] PlannedEntry FromPlan(PlannedEntry entry, const std::string& name,
                                      const std::optional<HostFileIdentity>& file);

  DirectoryIndex& index_;
  std::map<HostFileIdentity, ChangedNames> names_;
  std::map<HostFileIdentity, PlannedFile> files_;
  std::uint64_t madeFiles_ = 0;
};

// The stamp a file made or written by the plan gets: now.
[[nodiscard]] DosFileStamp PlannedStampNow();

// The identity of the host entry the status is of.
[[nodiscard]] inline HostFileIdentity IdentityOfStatus(const struct stat& status) {
  return HostFileIdentity{status.st_dev, status.st_ino};
}

}  // namespace kovalix
