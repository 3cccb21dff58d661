#pragma once

// The actions of a dry run: the host's files and search, over these, make on files of the plan's
// own what a run would make on the host's. A file the plan makes is a memory file (memfd); a host
// file the plan writes becomes one holding its bytes, which keeps the host file's identity; a
// copy's destination is given its source's size without a byte of it. The names the plan gives
// or takes away are kept per directory and answer the host's own lookups of them, so that a
// later call of the run meets what the earlier ones did. Nothing on the host is made, written,
// linked, renamed, removed or locked; what the host would refuse (a directory that may not be
// written, a file that may not be) is asked of it instead.

#include <sys/stat.h>

#include <map>
#include <optional>
#include <set>
#include <string>

#include "platform/dos/dos_types.h"
#include "platform/host/actions.h"

namespace kovalix {

class PlanningActions final : public HostActions {
 public:
  PlanningActions();
  ~PlanningActions() override;
  PlanningActions(const PlanningActions&) = delete;
  PlanningActions& operator=(const PlanningActions&) = delete;

  [[nodiscard]] int Open(int at, const char* path, int flags, mode_t mode) override;
  [[nodiscard]] int Status(int at, const char* path, struct stat& status, int flags) override;
  [[nodiscard]] int StatusOf(int fd, struct stat& status) override;
  [[nodiscard]] int Link(int fd, int at, const char* path) override;
  // A host file's name is renamed within one file system only (EXDEV across two), as a run's
  // undo renames it.
  [[nodiscard]] int Rename(int at, const char* from, const char* to) override;
  [[nodiscard]] int RenameWithoutReplacing(int at, const char* from, const char* to) override;
  // A file of the plan's own is opened itself; a host file's facts go to a stand-in: a file of
  // the plan's own of the host file's size, mode and times, without its bytes, that answers as the
  // host file (StatusOf), kept for the plan.
  [[nodiscard]] int OpenForFacts(int at, const char* path, int flags) override;
  [[nodiscard]] int Unlink(int at, const char* path) override;
  // A plan's own file is locked; a host file or directory only looked at: a lock another program
  // holds is met as a run would meet it, except a directory's, which the plan notes and passes
  // (it is the plan of the run that starts once no other run holds them).
  [[nodiscard]] int Lock(int fd, int operation) override;
  // A plan's names reach no disk.
  [[nodiscard]] int SyncNames(int fd) override;
  // A plan reserves no room.
  [[nodiscard]] int Reserve(int fd, off_t start, off_t length) override;
  // The destination grows by the rest of the source without reading it.
  [[nodiscard]] std::uint64_t CopyRest(int source, int destination, const struct stat& sourceStatus) override;
  [[nodiscard]] const ChangedNames* NamesChangedIn(const struct stat& directory) override;

  // Whether another run held a directory when the plan's run locked it.
  [[nodiscard]] bool DirectoriesHeldByAnotherRun() const { return heldByAnotherRun_; }

 private:
  // A name in a directory, by the directory's identity.
  struct Place {
    HostFileIdentity directory;
    std::string name;
  };
  // The place path names relative to at; none for a directory itself.
  [[nodiscard]] std::optional<Place> PlaceOf(int at, const char* path) const;
  // The descriptor of the plan's file under the name, -1 where the plan took the name away, or
  // nullptr where the plan left the name as the host has it.
  [[nodiscard]] const int* Planned(const Place& place) const;
  [[nodiscard]] bool Unchanged() const { return directories_.empty() && copies_.empty(); }
  // The name holds the plan's file open at fd from now on, which is kept; or, taken away, none.
  void Give(const Place& place, int fd);
  void TakeAway(const Place& place);
  // A new file of the plan's own, with the permissions a host create would give it.
  [[nodiscard]] int MakeFile(mode_t mode);
  // A new file made under the name, in a directory that may be written.
  [[nodiscard]] int Create(const Place& place, int at, const char* path, mode_t mode);
  // The plan's file of the host file open at fd, made the first time with its bytes.
  [[nodiscard]] int CopyOf(int fd, const struct stat& status);
  // Whether the file open at fd is one of the plan's own.
  [[nodiscard]] bool IsPlanned(int fd) const;
  // The plan's file that a write of the host file open at fd writes (CopyOf), where it may be written.
  [[nodiscard]] int WrittenHostFile(int fd);
  // The stand-in of the host file of that status.
  [[nodiscard]] int StandInFor(const struct stat& status);
  // An open file of its own of the plan's file, as open(2) would give it for flags.
  [[nodiscard]] static int Reopen(int fd, int flags);

  mode_t umask_;
  // The names the plan changed, per directory.
  std::map<HostFileIdentity, ChangedNames> directories_;
  // The host files the plan writes, and those it gives other facts, each by its identity, and the
  // other way round: which host file, with its owner, which the plan's file cannot be given
  // without privilege.
  struct HostFile {
    HostFileIdentity identity;
    uid_t owner = 0;
    gid_t group = 0;
  };
  std::map<HostFileIdentity, int> copies_;
  std::map<HostFileIdentity, int> standIns_;
  std::map<HostFileIdentity, HostFile> hostFileOf_;
  // Every file of the plan's own.
  std::set<HostFileIdentity> planned_;
  bool heldByAnotherRun_ = false;
};

}  // namespace kovalix
