// Takes journal lines apart at their tabs, and their values back to bytes.
#include "driver/journal_reading.h"

#include <charconv>

#include "driver/journal.h"

namespace kovalix {
namespace {

// The next tab-separated field of the rest of the line, which loses it.
std::string_view NextField(std::string_view& rest) {
  const std::size_t tab = rest.find('\t');
  const std::string_view field = rest.substr(0, tab);
  rest = tab == std::string_view::npos ? std::string_view() : rest.substr(tab + 1);
  return field;
}

}  // namespace

const std::string* JournalEvent::Find(std::string_view key) const {
  for (const auto& [name, value] : fields) {
    if (name == key) return &value;
  }
  return nullptr;
}

std::optional<std::string> ReadJournalValue(std::string_view value) {
  std::string bytes;
  bytes.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\') {
      bytes += value[i];
      continue;
    }
    if (i + 1 < value.size() && value[i + 1] == '\\') {
      bytes += '\\';
      ++i;
      continue;
    }
    unsigned byte = 0;
    if (i + 3 >= value.size() || value[i + 1] != 'x') return std::nullopt;
    const char* const digits = value.data() + i + 2;
    if (std::from_chars(digits, digits + 2, byte, 16).ptr != digits + 2) return std::nullopt;
    bytes += static_cast<char>(byte);
    i += 3;
  }
  return bytes;
}

std::optional<JournalEvent> ReadJournalLine(std::string_view line) {
  std::string_view rest = line;
  if (NextField(rest) != kJournalFormat) return std::nullopt;
  JournalEvent event;
  event.run = NextField(rest);
  event.event = NextField(rest);
  if (event.run.empty() || event.event.empty()) return std::nullopt;
  while (!rest.empty()) {
    const std::string_view field = NextField(rest);
    const std::size_t equals = field.find('=');
    if (equals == std::string_view::npos) return std::nullopt;
    auto value = ReadJournalValue(field.substr(equals + 1));
    if (!value) return std::nullopt;
    event.fields.emplace_back(std::string(field.substr(0, equals)), std::move(*value));
  }
  return event;
}

std::vector<JournalEvent> ReadJournalLines(std::string_view bytes) {
  std::vector<JournalEvent> events;
  for (std::size_t start = 0; start < bytes.size();) {
    const std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) break;
    if (auto event = ReadJournalLine(bytes.substr(start, end - start))) events.push_back(std::move(*event));
    start = end + 1;
  }
  return events;
}

}  // namespace kovalix
