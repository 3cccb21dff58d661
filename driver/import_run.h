#pragma once

// Everything one import run holds from its start-up to its end, handed from pass to pass.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "driver/entry_outcome.h"
#include "driver/fatal_reports.h"
#include "driver/finished_entry.h"
#include "driver/journal_reading.h"
#include "driver/listing_lines.h"
#include "driver/run_choices.h"
#include "driver/run_state.h"
#include "driver/text_files.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

// The passes of a run, in the order it takes them.
enum class RunPass : std::uint8_t { StartUp, Load, Survey, MovePass, Rewrite };

// One import run: the services it is handed and everything it holds from the start-up to its
// end. RunImport makes one and hands it to each pass in turn; a dry run makes one over services
// that plan and hands it to the same passes.
struct ImportRun {
  explicit ImportRun(const DosServices& services, RunChoices runChoices = {})
      : dos(services), choices(std::move(runChoices)), files(services.files, services.deviceErrors) {}
  ImportRun(const ImportRun&) = delete;
  ImportRun& operator=(const ImportRun&) = delete;

  DosServices dos;
  RunChoices choices;
  RunArguments arguments;
  EntryTable entries;
  TextFileTable files;
  // FILES.BBS as the load found it: which host file it was and every byte it held, so that the
  // rewrite sees what another program has done to it since.
  HostFileIdentity listingIdentity;
  std::string listingBytes;
  // Each line the load read, in those bytes, when the rewrite keeps lines.
  std::vector<HeldLine> heldLines;
  // The master directory file, open for appending from the listing load on.
  TextFile master;
  // The files this run's copies have put in OUTPUTDIR, each with the source it was copied from: no
  // later copy of another source may write over one.
  std::map<HostFileIdentity, HostFileIdentity> placedCopies;
  // What the move pass did with each entry the survey found, in listing order.
  std::vector<EntryOutcome> outcomes;
  // The pass under way, or the one a run error ended.
  RunPass pass = RunPass::StartUp;
  // The host names of the regular files in INPUTDIR that the listing does not name and that are
  // none of the run's own, in byte order, when the survey looks for them.
  std::vector<std::string> unlistedUploads;
  // The files of INPUTDIR that the entries' lookups find, once asked for (EntriesFiles).
  std::optional<std::set<HostFileIdentity>> entriesFiles;
  // What finishing the stopped runs in the journal did with their entries, before the load.
  std::vector<FinishedEntry> finished;
  // The stopped run that this run resumes by its rules, inside the directory hold of the run that
  // found it (see stopped_run.h); null for a run of its own.
  const JournaledRun* resumes = nullptr;
  ActiveReport report = ActiveReport::None;
  // The host's words for the first log write that failed; nothing is logged after it.
  std::optional<std::string> logFailure;
  // The log's lines until the run knows that the log is none of its files (once the listing is
  // loaded, or the run has ended before that): held, not yet written.
  std::vector<std::string> heldLogLines;
  bool logReleased = false;
  // The log is a file that the listing names in INPUTDIR: the run ends there, and nothing is
  // written to it.
  bool logRefused = false;
  // The run as its journal lines name it, once the first is written; the host's words for the
  // journal write that failed, which stopped the run.
  std::string journalRun;
  // The journal's lines made and not yet written: those that tell of a step done wait for the
  // line that announces the next step (or the run's end) and go to the journal in its write.
  std::string journalLines;
  // The lines of the stopped undos this run finished before its load, and the plans of the stopped
  // runs it resumed, for a dry run's plan; whether a run error ended a resumed run, and this one.
  std::string finishedUndo;
  std::string resumedPlans;
  bool endedInResumedRun = false;
  std::optional<std::string> journalFailure;
};

}  // namespace kovalix
