#pragma once

// A facts query with its arguments held as the driver's own variables, as the move pass calls it to
// find a listed file.

#include <cstdint>
#include <string>

#include "fileutil/file_facts.h"
#include "fileutil/search_record.h"
#include "fileutil/utility_result.h"
#include "platform/dos/dos_services.h"

namespace kovalix {

// The arguments of one facts query (QueryFileFacts) as variables of their own, starting as the
// driver passes them: every attribute in the mask, the templates "HH:MM:SS" and "MM-DD-YY", a
// name buffer of the 13 characters the routine fills.
struct FactsQuery {
  std::int16_t attribute = kEveryAttribute;
  std::string timeText = "HH:MM:SS";
  std::string dateText = "MM-DD-YY";
  std::int32_t size = 0;
  std::string nameBuffer = std::string(13, ' ');
  UtilityResult result = kUtilitySuccess;

  // A find first on the path, which carries the NUL the routine reads it up to.
  void FindFirst(const DosServices& dos, const std::string& path) { Run(dos, kFactsFindFirst, path); }
  // A find first on a path that names one file, which hands back the snapshot of the file found
  // (QueryFileFactsOfFile).
  [[nodiscard]] DosResult<FileSnapshot> FindFile(const DosServices& dos, const std::string& path) {
    DosResult<FileSnapshot> snapshot = std::unexpected(DosError::FileNotFound);
    QueryFileFactsOfFile(dos, attribute, timeText, dateText, size, path, nameBuffer, snapshot, result);
    return snapshot;
  }
  void Run(const DosServices& dos, std::int16_t selector, const std::string& path) {
    QueryFileFacts(dos, attribute, timeText, dateText, size, path, nameBuffer, selector, result);
  }
  [[nodiscard]] bool Found() const { return result == kUtilitySuccess; }
};

}  // namespace kovalix
