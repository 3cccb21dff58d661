#pragma once

// What the host holds on a copy's source for the length of its move, and what it would let the
// run do with it: whether other programs' writes are kept off it, and whether its delete is barred.

#include <cstdint>
#include <memory>
#include <utility>

namespace kovalix {

// How the source is kept from other programs' writes while it is moved.
enum class SourceLeaseState : std::uint8_t {
  // Under a read lease: a program that opens it for writing meanwhile waits, and is seen.
  Held,
  // Another program has it open for writing: an upload still arriving.
  Busy,
  // No lease to be had on it (a file that is not the run's user's own, a file system without
  // leases or whose server grants them): only its change times tell whether it is at rest.
  NotOffered,
  // None asked for: a file the program writes itself (the master directory file, listed), or one
  // that could not be opened, whose copy then fails as it would have.
  Unasked,
};

// Why the host would not let the run delete the source, for a reason DOS never had.
enum class DeleteBar : std::uint8_t {
  None,
  // The run's user may not remove names from its directory.
  DirectoryPermissions,
  // Its directory is sticky, and neither the file nor the directory is the run's user's.
  StickyDirectory,
};

// A source held for its move. What the host keeps for it (a lease and the descriptor it is on) is
// let go of when the hold ends, at the latest: a move keeps its hold until its entry is done.
class SourceHold {
 public:
  // What the host keeps for the hold, let go of by its destructor.
  class Kept {
   public:
    virtual ~Kept() = default;
  };

  SourceHold() = default;
  SourceHold(SourceLeaseState sourceLease, DeleteBar sourceDeleteBar, std::unique_ptr<Kept> kept = nullptr)
      : lease(sourceLease), deleteBar(sourceDeleteBar), kept_(std::move(kept)) {}

  SourceLeaseState lease = SourceLeaseState::Unasked;
  DeleteBar deleteBar = DeleteBar::None;

 private:
  std::unique_ptr<Kept> kept_;
};

}  // namespace kovalix
