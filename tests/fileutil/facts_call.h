#pragma once

#include <cstdint>
#include <string>

#include "fileutil/file_facts.h"

namespace kovalix::testing {

// The driver's arguments to one facts query, each output starting from a recognisable value; the
// name buffer has one character more than the routine may write.
struct FactsCall {
  std::int16_t attribute = 63;
  std::string timeText = "HH:MM:SS";
  std::string dateText = "MM-DD-YY";
  std::int32_t size = -1;
  std::string name = std::string(14, '#');
  UtilityResult result = -1;

  void FindFirst(const std::string& path) { Run(1, path); }
  void FindNext() { Run(2, std::string()); }
  void Run(std::int16_t selector, const std::string& path) {
    QueryFileFacts(attribute, timeText, dateText, size, path, name, selector, result);
  }
  [[nodiscard]] bool Untouched() const {
    return attribute == 63 && timeText == "HH:MM:SS" && dateText == "MM-DD-YY" && size == -1 &&
           name == std::string(14, '#');
  }
  // The name up to its NUL.
  [[nodiscard]] std::string Name() const { return name.substr(0, name.find('\0')); }
};

}  // namespace kovalix::testing
