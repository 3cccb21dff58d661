// The path check before a file service is asked: a table of paths with the run error each gives,
// for an open and for a delete.
#include "driver/file_name_check.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace kovalix {
namespace {

using enum RunErrorNumber;

struct NameCase {
  std::string path;
  PathUse use;
  std::optional<RunErrorNumber> fault;
};

TEST(FileNameFault, RefusesDeviceNamesAndCharactersFileNamesCannotHold) {
  const NameCase cases[] = {
      {"C:\\BBS\\IN\\FILES.BBS", PathUse::Open, std::nullopt},
      {"/tmp/bbs/in\\FILES.BBS", PathUse::Open, std::nullopt},
      {"IN\\FOO.ZIP     ", PathUse::Delete, std::nullopt},
      {"C:", PathUse::Open, std::nullopt},
      {"c:FILES.BBS", PathUse::Open, std::nullopt},
      {"KYBD:", PathUse::Open, DeviceUnavailable},
      {"SCRN:X", PathUse::Open, DeviceUnavailable},
      {"cons:", PathUse::Open, DeviceUnavailable},
      {"COM1:", PathUse::Delete, DeviceUnavailable},
      {"COM2:", PathUse::Open, DeviceUnavailable},
      {"LPT1:", PathUse::Open, DeviceUnavailable},
      {"LPT2:", PathUse::Open, DeviceUnavailable},
      {"LPT3:", PathUse::Open, DeviceUnavailable},
      {"PIPE:", PathUse::Open, DeviceUnavailable},
      // Without the colon these are ordinary names here; a colon not after a drive letter is not.
      {"LPT1", PathUse::Open, std::nullopt},
      {"COM3:", PathUse::Open, BadFileName},
      {"1:\\X", PathUse::Open, BadFileName},
      {"C:\\A:B", PathUse::Open, BadFileName},
      {"IN\\A*.ZIP", PathUse::Open, BadFileName},
      {"IN\\A?.ZIP", PathUse::Open, BadFileName},
      {"IN\\A*.ZIP", PathUse::Delete, std::nullopt},
      {"IN\\A\x1F", PathUse::Open, BadFileName},
      {std::string("IN\\A\0B", 6), PathUse::Open, BadFileName},
      {"IN\\\"A\"", PathUse::Open, BadFileName},
      {"IN\\A+B", PathUse::Open, BadFileName},
      {"IN\\A,B", PathUse::Delete, BadFileName},
      {"IN\\A;B", PathUse::Open, BadFileName},
      {"IN\\A<B", PathUse::Open, BadFileName},
      {"IN\\A=B", PathUse::Open, BadFileName},
      {"IN\\A>B", PathUse::Open, BadFileName},
      {"IN\\A[B", PathUse::Open, BadFileName},
      {"IN\\A]B", PathUse::Open, BadFileName},
      {"IN\\A|B", PathUse::Open, BadFileName},
      {"IN\\\x80\xFF", PathUse::Open, std::nullopt},
      {std::string(4095, 'A'), PathUse::Open, std::nullopt},
      {std::string(4096, 'A'), PathUse::Open, BadFileName},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path.substr(0, 40));
    EXPECT_EQ(FileNameFault(c.path, c.use), c.fault);
  }
}

}  // namespace
}  // namespace kovalix
