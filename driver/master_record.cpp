// Builds a master record column by column (size, date, description cut to its width, file area at
// column 78).
#include "driver/master_record.h"

#include <array>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "driver/read_number.h"

namespace kovalix {
namespace {

constexpr int kFillColumn = 77;
constexpr int kSizeWidth = 7;
constexpr std::uint64_t kLargestFittingSize = 9'999'999;

// Appends the size right-aligned in 7 columns; a size that does not fit is "%" and all its digits.
void AppendSizeField(std::string& record, std::uint64_t size) {
  std::array<char, std::numeric_limits<std::uint64_t>::digits10 + 1> digits{};
  const std::size_t count = static_cast<std::size_t>(std::to_chars(digits.begin(), digits.end(), size).ptr - digits.begin());
  if (size > kLargestFittingSize) {
    record += '%';
  } else {
    record.append(kSizeWidth - count, ' ');
  }
  record.append(digits.data(), count);
}

// MM-DD-YY: the year is its last two digits.
using DateText = std::array<char, 8>;
DateText TodayAsText(ClockServices& clock) {
  const DosDate today = clock.GetSystemDate();
  const auto digit = [](unsigned value) { return static_cast<char>('0' + value % 10); };
  const unsigned year = today.year % 100u;
  return {digit(today.month / 10u), digit(today.month), '-', digit(today.day / 10u), digit(today.day), '-',
          digit(year / 10u),        digit(year)};
}

// The record up to the end of its description: name field, size, date and the description cut
// to its width, two blanks between each; with room for room bytes more.
std::string RecordStart(const ListingEntry& entry, std::uint64_t size, std::size_t descriptionWidth,
                        std::string_view date, std::size_t room) {
  const std::string_view description = std::string_view(entry.description).substr(0, descriptionWidth);
  std::string record;
  record.reserve(entry.nameField.size() + 2 + 20 + 2 + date.size() + 2 + description.size() + room);
  record.append(entry.nameField).append("  ");
  AppendSizeField(record, size);
  record.append("  ").append(date).append("  ").append(description);
  return record;
}

}  // namespace

// Halves go to the even number in the default rounding mode of the floating-point environment.
std::size_t DescriptionWidth(const RunArguments& arguments) {
  return static_cast<std::size_t>(std::nearbyint(ReadNumber(arguments.DESCLEN)));
}

bool RecordBreaksLine(std::size_t descriptionWidth, const ListingEntry& entry, std::uint64_t size) {
  // Any date takes the same eight columns.
  return ColumnAfter(0, RecordStart(entry, size, descriptionWidth, "MM-DD-YY", 0)) > kFillColumn;
}

std::string MasterRecordText(TextFileTable& files, TextFile master, const RunArguments& arguments,
                             std::size_t descriptionWidth, ClockServices& clock, const ListingEntry& entry,
                             std::uint64_t size) {
  const DateText today = TodayAsText(clock);
  std::string record = RecordStart(entry, size, descriptionWidth, std::string_view(today.data(), today.size()),
                                   2 + kFillColumn + arguments.FILEAREA.size() + 2);
  // The file area begins at column 78: on this line when the description ends before it, on a
  // line of its own otherwise. The writer's column count decides, so a TAB counts for nothing.
  const int column = ColumnAfter(TextColumn(files, master), record);
  if (column <= kFillColumn) {
    record.append(static_cast<std::size_t>(kFillColumn - column), ' ');
  } else {
    record.append("\r\n").append(kFillColumn, ' ');
  }
  record.append(arguments.FILEAREA).append("\r\n");
  return record;
}

}  // namespace kovalix
