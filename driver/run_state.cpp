/*
 * Keeps one set of arguments and one entry table for its callers; a reset empties both,
 * invalidating row references.
 */
#include "driver/run_state.h"

namespace kovalix {
namespace {

RunArguments runArguments;
EntryTable entryTable;

}  // namespace

RunArguments& Arguments() { return runArguments; }

EntryTable& Entries() { return entryTable; }

void ResetRunState() {
  runArguments = RunArguments{};
  entryTable.rows.clear();
  entryTable.rows.reserve(kEntryTableRows);
}

}  // namespace kovalix
