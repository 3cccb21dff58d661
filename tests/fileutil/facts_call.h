#pragma once

// A facts query for the tests of the search routines, its outputs set to values a routine never
// writes, so that a test sees which ones it wrote.

#include <cstdint>
#include <string>

#include "fileutil/facts_query.h"
#include "platform/dos/dos_services.h"

namespace kovalix::testing {

// The driver's facts query through these services, each output starting from a recognisable
// value; the name buffer has one character more than the routine may write.
struct FactsCall : FactsQuery {
  explicit FactsCall(const DosServices& services) : dos(services) {
    size = -1;
    nameBuffer = std::string(14, '#');
    result = -1;
  }

  void FindFirst(const std::string& path) { FactsQuery::FindFirst(dos, path); }
  void FindNext() { Run(kFactsFindNext, std::string()); }
  void Run(std::int16_t selector, const std::string& path) { FactsQuery::Run(dos, selector, path); }
  [[nodiscard]] bool Untouched() const {
    return attribute == 63 && timeText == "HH:MM:SS" && dateText == "MM-DD-YY" && size == -1 &&
           nameBuffer == std::string(14, '#');
  }
  // The name up to its NUL.
  [[nodiscard]] std::string Name() const { return nameBuffer.substr(0, nameBuffer.find('\0')); }

  DosServices dos;
};

}  // namespace kovalix::testing
