// The host's directory search on a real tree: the search record filled as DOS fills it, attributes
// from the host, wildcard searches walked to their end, and the failures of each step.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "platform/host/services.h"
#include "tests/support/drive_c.h"
#include "tests/support/host_entries.h"

namespace kovalix {
namespace {

using testing::DriveC;

using Record = std::array<std::uint8_t, kTransferAreaSize>;

// The name is read up to its first NUL, so a name shorter than its field ends at the padding that
// the search writes after it.
[[nodiscard]] std::string NameIn(const Record& record) {
  return std::string(reinterpret_cast<const char*>(record.data() + kTransferAreaName));
}

// Reads width bytes with the lowest first, as DOS stores its numbers: A0 86 01 00 gives
// 0x000186A0, which is 100000. The width must not exceed 4, the size of the result.
[[nodiscard]] std::uint32_t Little(const Record& record, std::size_t offset, std::size_t width) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < width; ++i) value |= static_cast<std::uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

// The value goes in by its length and not up to a NUL, so callers can store NULs and binary bytes
// by giving a string_view an explicit size. A failed assertion returns from this helper only; the
// calling test runs on with the failure recorded.
void SetDosAttrib(const std::filesystem::path& path, std::string_view value) {
  ASSERT_TRUE(testing::SetDosAttributes(path, std::string(value)));
}

// The search answers through record_: a call returns only a status, and the entry it found is read
// from the record afterwards. Each successful step overwrites the one before, so a test must read
// what it needs before it searches on.
class HostSearch : public ::testing::Test {
 protected:
  HostSearch() {
    // Stamps are reported in local time, so the zone is fixed for the expected dates and hours to
    // hold on any machine.
    testing::UseUtcAsLocalTime();
    host_.search.SetTransferArea(record_);
  }

  // The names a search reports, in order, from a find first through find next to its end.
  [[nodiscard]] std::vector<std::string> Names(std::string_view pattern, std::uint8_t mask) {
    std::vector<std::string> names;
    DosStatus step = host_.search.FindFirst(pattern, mask);
    // Any error ends the walk, so an empty list can also mean that the find first failed. Tests
    // that care which error it was call the search directly.
    while (step) {
      names.push_back(NameIn(record_));
      step = host_.search.FindNext();
    }
    return names;
  }

  DriveC drive_;
  HostDosServices host_;
  Record record_{};
};

TEST_F(HostSearch, FillsTheRecordAsDosDoes) {
  const auto file = drive_.Put("in/readme.txt", std::string(100000, 'r'));
  testing::SetModifiedTime(file, 946684799);  // 1999-12-31 23:59:59
  // A fill that is not zero shows which bytes the search wrote itself; over a zeroed record,
  // missing padding after the name would go unnoticed.
  record_.fill(0xEE);
  // Mask 63 sets all six attribute bits, so no attribute can keep the entry from being found.
  ASSERT_TRUE(host_.search.FindFirst("C:\\IN\\README.TXT", 63).has_value());
  EXPECT_EQ(record_[kTransferAreaAttribute], kAttributeArchive);
  // DOS packs the hour, the minute and the second halved: 59 seconds are stored as 29, and the odd
  // second is lost.
  EXPECT_EQ(Little(record_, kTransferAreaTime, 2), 23u << 11 | 59u << 5 | 29u);
  // The year counts from 1980, so 1999 is stored as 19, above the month and the day.
  EXPECT_EQ(Little(record_, kTransferAreaDate, 2), 19u << 9 | 12u << 5 | 31u);
  // The size is more than 65535, so a fill of only the low two bytes would fail here.
  EXPECT_EQ(Little(record_, kTransferAreaSize32, 4), 100000u);
  // README.TXT takes ten bytes, and the zeros after it must replace the 0xEE filled in above.
  const std::uint8_t name[kTransferAreaNameSize] = {'R', 'E', 'A', 'D', 'M', 'E', '.', 'T', 'X', 'T', 0, 0, 0};
  EXPECT_EQ(std::memcmp(record_.data() + kTransferAreaName, name, sizeof name), 0);
}

TEST_F(HostSearch, ReportsAttributesFromTheHost) {
  drive_.Put("plain.txt");
  std::filesystem::permissions(drive_.Put("locked.txt"), std::filesystem::perms(0444));
  std::filesystem::create_directories(drive_ / "sub");
  SetDosAttrib(drive_.Put("hidden.txt"), "0x22");
  // The explicit length of 5 keeps the closing NUL in the stored value; a plain literal would end
  // before it.
  SetDosAttrib(drive_.Put("system.txt"), std::string_view("0x24\0", 5));
  // Samba's record: the text, a NUL, then binary fields. Only the text is read.
  SetDosAttrib(drive_.Put("samba.txt"), std::string_view("0x26\0\x03\x00\x26\x00\x00\x00", 11));
  SetDosAttrib(drive_.Put("other.txt"), "0x01");  // only hidden and system come from the attribute
  // Text that is no number is passed over, and the file counts as a plain one.
  SetDosAttrib(drive_.Put("junk.txt"), "hidden");

  struct AttributeCase {
    const char* name;
    std::uint8_t attribute;
  };
  // The values are sums of bits: 32 archive, 1 read-only, 2 hidden, 4 system, 16 directory.
  // LOCKED.TXT is 32 + 1 = 33 from its mode 0444, and SAMBA.TXT is 32 + 4 + 2 = 38 from the text
  // 0x26.
  const AttributeCase cases[] = {
      {"PLAIN.TXT", 32}, {"LOCKED.TXT", 33}, {"SUB", 16},       {"HIDDEN.TXT", 34},
      {"SYSTEM.TXT", 36}, {"SAMBA.TXT", 38}, {"OTHER.TXT", 32}, {"JUNK.TXT", 32},
  };
  for (const AttributeCase& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(host_.search.FindFirst(std::string("C:\\") + c.name, 63).has_value());
    EXPECT_EQ(record_[kTransferAreaAttribute], c.attribute);
  }
}

TEST_F(HostSearch, LetsTheMaskAdmitSpecialEntries) {
  drive_.Put("plain.txt");
  std::filesystem::create_directories(drive_ / "sub");
  SetDosAttrib(drive_.Put("hidden.txt"), "0x2");
  SetDosAttrib(drive_.Put("system.txt"), "0x4");
  struct MaskCase {
    const char* name;
    std::uint8_t mask;
    bool found;
  };
  // Plain files are found even with mask 0, while a hidden file, a system file or a directory
  // needs its own bit. Mask 2 therefore misses SYSTEM.TXT, which needs 4, and mask 6 misses SUB,
  // which needs 16. Extra bits in the mask never exclude an entry.
  const MaskCase cases[] = {
      {"PLAIN.TXT", 0, true},   {"HIDDEN.TXT", 0, false}, {"HIDDEN.TXT", kAttributeHidden, true},
      {"SYSTEM.TXT", 2, false}, {"SYSTEM.TXT", 4, true},  {"SUB", 6, false},
      {"SUB", 16, true},        {"HIDDEN.TXT", 63, true}, {"SUB", 63, true},
  };
  // A search that wants no match decides as the one that puts it, attributes and all.
  for (const MaskCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " mask " + std::to_string(c.mask));
    for (const DosStatus& found : {host_.search.FindFirst(std::string("C:\\") + c.name, c.mask),
                                  host_.search.MatchExists(std::string("C:\\") + c.name, c.mask)}) {
      EXPECT_EQ(found.has_value(), c.found);
      // The error may be read only where there is no value, hence the guard.
      if (!c.found) {
        EXPECT_EQ(found.error(), DosError::FileNotFound);
      }
    }
  }
}

TEST_F(HostSearch, WalksAWildcardSearchToItsEnd) {
  // The names mix upper and lower case to show that the order is that of the upper-case DOS names:
  // a.txt comes before B.TXT. The last two fit no DOS name, one with nine characters before the
  // dot, the other with two dots.
  for (const char* name : {"c.dat", "B.TXT", "a.txt", "readme", "longname1.zip", "archive.tar.gz"}) {
    drive_.Put(std::string("in/") + name);
  }
  std::filesystem::create_directories(drive_ / "in/sub");
  SetDosAttrib(drive_.Put("in/hidden.txt"), "0x22");

  // The pattern *.* also matches README, which has no extension, but neither of the long names.
  EXPECT_EQ(Names("C:\\IN\\*.*", 0), (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "README"}));
  EXPECT_EQ(Names("C:\\IN\\*.*", 63),
            (std::vector<std::string>{"A.TXT", "B.TXT", "C.DAT", "HIDDEN.TXT", "README", "SUB"}));
  // Without a dot the pattern asks for an empty extension, so only README and SUB remain.
  EXPECT_EQ(Names("C:\\IN\\*", 63), (std::vector<std::string>{"README", "SUB"}));
  EXPECT_EQ(Names("C:\\IN\\?.TXT", 0), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // The pattern is as long as the host name and would fit it letter by letter, yet wildcards do
  // not reach long names.
  EXPECT_EQ(Names("C:\\IN\\LONGNAME?.ZIP", 0), (std::vector<std::string>{}));
  // A long host name is found only by its whole name, and shown cut to the field.
  EXPECT_EQ(Names("C:\\IN\\ARCHIVE.TAR.GZ", 0), (std::vector<std::string>{"ARCHIVE.TAR."}));

  ASSERT_TRUE(host_.search.FindFirst("C:\\IN\\A.TXT", 0).has_value());
  // A search by exact name has one match. Its end is lasting: asking again gives the same error
  // and does not start over.
  EXPECT_EQ(host_.search.FindNext().error(), DosError::NoMoreFiles);
  EXPECT_EQ(host_.search.FindNext().error(), DosError::NoMoreFiles);
}

TEST_F(HostSearch, TellsNoMatchFromAMissingDirectory) {
  drive_.Put("in/a.txt");
  EXPECT_EQ(host_.search.FindFirst("C:\\IN\\NONE.TXT", 63).error(), DosError::FileNotFound);
  EXPECT_EQ(host_.search.FindFirst("C:\\IN\\*.ZIP", 63).error(), DosError::FileNotFound);
  // An empty last part in an existing directory is a name without a match, not a missing path.
  EXPECT_EQ(host_.search.FindFirst("C:\\IN\\", 63).error(), DosError::FileNotFound);
  EXPECT_EQ(host_.search.FindFirst("C:\\OUT\\*.*", 63).error(), DosError::PathNotFound);
  // A file used as a directory counts as a missing path.
  EXPECT_EQ(host_.search.FindFirst("C:\\IN\\A.TXT\\*.*", 63).error(), DosError::PathNotFound);
  // Wildcards work in the last part only. I? is not expanded to IN, and the error differs from
  // that of the missing directory OUT above.
  EXPECT_EQ(host_.search.FindFirst("C:\\I?\\A.TXT", 63).error(), DosError::FileNotFound);
  EXPECT_EQ(host_.search.FindFirst("Q:\\A.TXT", 63).error(), DosError::InvalidDrive);
}

TEST_F(HostSearch, FindNextWithoutASearchHasNoMoreFiles) {
  EXPECT_EQ(host_.search.FindNext().error(), DosError::NoMoreFiles);
  HostDosServices fresh;  // no transfer area set: the platform's own
  EXPECT_EQ(fresh.search.FindNext().error(), DosError::NoMoreFiles);
  // The failed find next must not spoil the area for a search started afterwards.
  drive_.Put("a.txt");
  EXPECT_TRUE(fresh.search.FindFirst("C:\\*.*", 0).has_value());
}

// The place in a search belongs to the transfer area, not to the service. Two searches run in
// turn, A in record_ and B in other, and each find next continues the one whose area is set. The
// end of B after B2.TXT leaves A free to go on to A3.TXT.
TEST_F(HostSearch, ContinuesTheSearchOfTheCurrentTransferArea) {
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt", "b1.txt", "b2.txt"}) drive_.Put(name);
  Record other{};
  ASSERT_TRUE(host_.search.FindFirst("C:\\A*.TXT", 0).has_value());
  host_.search.SetTransferArea(other);
  ASSERT_TRUE(host_.search.FindFirst("C:\\B*.TXT", 0).has_value());
  host_.search.SetTransferArea(record_);
  ASSERT_TRUE(host_.search.FindNext().has_value());
  EXPECT_EQ(NameIn(record_), "A2.TXT");
  host_.search.SetTransferArea(other);
  ASSERT_TRUE(host_.search.FindNext().has_value());
  EXPECT_EQ(NameIn(other), "B2.TXT");
  EXPECT_EQ(host_.search.FindNext().error(), DosError::NoMoreFiles);
  host_.search.SetTransferArea(record_);
  ASSERT_TRUE(host_.search.FindNext().has_value());
  EXPECT_EQ(NameIn(record_), "A3.TXT");
}

// The first search still had A2.TXT to report, so a find next that went back to it would succeed
// here.
TEST_F(HostSearch, AFailedFindFirstLeavesNothingToContinue) {
  for (const char* name : {"a1.txt", "a2.txt"}) drive_.Put(name);
  ASSERT_TRUE(host_.search.FindFirst("C:\\A*.TXT", 0).has_value());
  ASSERT_FALSE(host_.search.FindFirst("C:\\NONE.TXT", 0).has_value());
  EXPECT_EQ(host_.search.FindNext().error(), DosError::NoMoreFiles);
}

// A find of one file hands back the snapshot a snapshot of its path takes: of the file, of a link
// under the name itself; a pattern's first match is found but is no one file, and what is not
// found has no snapshot either.
TEST_F(HostSearch, FindFileHandsBackTheSnapshotOfTheFileItFound) {
  drive_.Put("in/upload.zip", "an upload");
  drive_.Put("in/other.zip");
  std::filesystem::create_symlink("upload.zip", drive_ / "in/link.zip");
  for (const char* path : {"C:\\IN\\UPLOAD.ZIP", "C:\\IN\\LINK.ZIP"}) {
    SCOPED_TRACE(path);
    const FoundFile found = host_.search.FindFile(path, 63);
    ASSERT_TRUE(found.found.has_value());
    // The snapshot taken separately by path is the measure; nothing touches the file between the
    // two calls, so they must be equal.
    const DosResult<FileSnapshot> taken = host_.files.TakeFileSnapshot(path);
    ASSERT_TRUE(found.snapshot.has_value() && taken.has_value());
    EXPECT_EQ(*found.snapshot, *taken);
  }
  // The mode is that of the link itself; had the link been followed, it would show the regular
  // file upload.zip.
  EXPECT_TRUE(S_ISLNK(host_.search.FindFile("C:\\IN\\LINK.ZIP", 63).snapshot->mode));

  const FoundFile pattern = host_.search.FindFile("C:\\IN\\*.ZIP", 63);
  EXPECT_TRUE(pattern.found.has_value());
  EXPECT_EQ(pattern.snapshot.error(), DosError::FileNotFound);
  const FoundFile missing = host_.search.FindFile("C:\\IN\\NONE.ZIP", 63);
  EXPECT_EQ(missing.found.error(), DosError::FileNotFound);
  EXPECT_EQ(missing.snapshot.error(), DosError::FileNotFound);
}

// A2.TXT is next in line when it is removed. The search must pass on to A3.TXT, neither reporting
// the vanished name nor stopping at it.
TEST_F(HostSearch, SkipsAnEntryRemovedDuringTheSearch) {
  for (const char* name : {"a1.txt", "a2.txt", "a3.txt"}) drive_.Put(name);
  ASSERT_TRUE(host_.search.FindFirst("C:\\A*.TXT", 0).has_value());
  std::filesystem::remove(drive_ / "a2.txt");
  ASSERT_TRUE(host_.search.FindNext().has_value());
  EXPECT_EQ(NameIn(record_), "A3.TXT");
}

}  // namespace
}  // namespace kovalix
