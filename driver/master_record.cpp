// Builds a master record column by column (size, date, description cut to its width, file area at
// column 78) and appends it in one write.
#include "driver/master_record.h"

#include <cmath>
#include <string>

#include "driver/read_number.h"

namespace kovalix {
namespace {

constexpr int kFillColumn = 77;
constexpr int kSizeWidth = 7;
constexpr std::uint64_t kLargestFittingSize = 9'999'999;

// The size right-aligned in 7 columns; a size that does not fit is "%" and all its digits.
std::string SizeField(std::uint64_t size) {
  const std::string digits = std::to_string(size);
  if (size > kLargestFittingSize) return "%" + digits;
  return std::string(kSizeWidth - digits.size(), ' ') + digits;
}

std::string TwoDigits(unsigned value) {
  return {static_cast<char>('0' + value / 10 % 10), static_cast<char>('0' + value % 10)};
}

// MM-DD-YY: the year is its last two digits.
std::string TodayAsText(ClockServices& clock) {
  const DosDate today = clock.GetSystemDate();
  return TwoDigits(today.month) + "-" + TwoDigits(today.day) + "-" + TwoDigits(today.year % 100u);
}

// The record up to the end of its description: name field, size, date and the description cut
// to its width, two blanks between each.
std::string RecordStart(const ListingEntry& entry, std::uint64_t size, std::size_t descriptionWidth,
                        const std::string& date) {
  return entry.nameField + "  " + SizeField(size) + "  " + date + "  " + entry.description.substr(0, descriptionWidth);
}

}  // namespace

// Halves go to the even number in the default rounding mode of the floating-point environment.
std::size_t DescriptionWidth(const RunArguments& arguments) {
  return static_cast<std::size_t>(std::nearbyint(ReadNumber(arguments.DESCLEN)));
}

bool RecordBreaksLine(std::size_t descriptionWidth, const ListingEntry& entry, std::uint64_t size) {
  // Any date takes the same eight columns.
  return ColumnAfter(0, RecordStart(entry, size, descriptionWidth, "MM-DD-YY")) > kFillColumn;
}

void AppendMasterRecord(TextFileTable& files, TextFile master, const RunArguments& arguments,
                        std::size_t descriptionWidth, ClockServices& clock, const ListingEntry& entry,
                        std::uint64_t size) {
  std::string record = RecordStart(entry, size, descriptionWidth, TodayAsText(clock));
  // The file area begins at column 78: on this line when the description ends before it, on a
  // line of its own otherwise. The writer's column count decides, so a TAB counts for nothing.
  const int column = ColumnAfter(TextColumn(files, master), record);
  record += column <= kFillColumn ? std::string(kFillColumn - column, ' ') : "\r\n" + std::string(kFillColumn, ' ');
  record += arguments.FILEAREA + "\r\n";
  WriteWholeText(files, master, record);
}

}  // namespace kovalix
