// The facts query over the search services, with a device-error capture of its own and the outputs
// always read from its one search record.
#include "fileutil/file_facts.h"

#include <algorithm>

#include "fileutil/path_argument.h"
#include "fileutil/search_record.h"

namespace kovalix {
namespace {

constexpr UtilityResult kUnknownSelector = 511;

// The outputs are always read from this record, even after a find next that continued the search
// of another one.
SearchRecord factsRecord;

// This routine's own device-error capture. Unlike the guard shared by the presence test and the
// copy, a recorded device error outranks the failure of the call it happened in.
std::uint16_t recordedDeviceError = 0;

std::uint8_t RecordFactsDeviceError(std::uint16_t deviceErrorInfo) {
  recordedDeviceError = deviceErrorInfo & 0xFF;
  return kDeviceErrorAnswerFail;
}

// Writes value (0 to 99) as two digits at characters at and at + 1.
void PutTwoDigits(std::string& text, std::size_t at, unsigned value) {
  text[at] = static_cast<char>('0' + value / 10);
  text[at + 1] = static_cast<char>('0' + value % 10);
}

// Fills characters 1-2, 4-5 and 7-8 of a "XX?XX?XX" text; characters 3 and 6 keep the caller's
// separators.
void PutThreeFields(std::string& text, unsigned first, unsigned second, unsigned third) {
  PutTwoDigits(text, 0, first);
  PutTwoDigits(text, 3, second);
  PutTwoDigits(text, 6, third);
}

void WriteFacts(const SearchRecord& record, std::int16_t& attribute, std::string& timeText, std::string& dateText,
                std::int32_t& size, std::string& nameBuffer) {
  std::ranges::copy(record.NameField(), nameBuffer.begin());
  attribute = record.Attribute();
  size = static_cast<std::int32_t>(record.Size());
  const unsigned time = record.PackedTime();
  PutThreeFields(timeText, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2);
  const unsigned date = record.PackedDate();
  PutThreeFields(dateText, (date >> 5) & 0x0F, date & 0x1F, (1980 + (date >> 9)) % 100);
}

// One search step under the routine's own device-error capture, and its facts or its failure.
template <class Search>
void QueryWith(const DosServices& dos, std::int16_t& attribute, std::string& timeText, std::string& dateText,
               std::int32_t& size, std::string& nameBuffer, Search search, UtilityResult& result) {
  const DeviceErrorHandler savedHandler = dos.deviceErrors.Handler();
  dos.deviceErrors.SetHandler(RecordFactsDeviceError);
  recordedDeviceError = 0;
  const DosStatus searched = search();
  if (recordedDeviceError != 0) {
    result = static_cast<UtilityResult>(recordedDeviceError);
  } else if (!searched) {
    result = PlatformFailure(searched.error());
  } else {
    WriteFacts(factsRecord, attribute, timeText, dateText, size, nameBuffer);
    result = kUtilitySuccess;
  }
  dos.deviceErrors.SetHandler(savedHandler);
}

}  // namespace

void QueryFileFacts(const DosServices& dos, std::int16_t& attribute, std::string& timeText, std::string& dateText,
                    std::int32_t& size, const std::string& path, std::string& nameBuffer, const std::int16_t& selector,
                    UtilityResult& result) {
  if (selector != kFactsFindFirst && selector != kFactsFindNext) {
    result = kUnknownSelector;
    return;
  }
  QueryWith(dos, attribute, timeText, dateText, size, nameBuffer, [&] {
    if (selector == kFactsFindNext) return dos.search.FindNext();
    dos.search.SetTransferArea(factsRecord.Area());
    return dos.search.FindFirst(PathArgument(path), static_cast<std::uint8_t>(attribute));
  }, result);
}

void QueryFileFactsOfFile(const DosServices& dos, std::int16_t& attribute, std::string& timeText, std::string& dateText,
                          std::int32_t& size, const std::string& path, std::string& nameBuffer,
                          DosResult<FileSnapshot>& snapshot, UtilityResult& result) {
  QueryWith(dos, attribute, timeText, dateText, size, nameBuffer, [&] {
    dos.search.SetTransferArea(factsRecord.Area());
    FoundFile found = dos.search.FindFile(PathArgument(path), static_cast<std::uint8_t>(attribute));
    snapshot = std::move(found.snapshot);
    return found.found;
  }, result);
}

}  // namespace kovalix
