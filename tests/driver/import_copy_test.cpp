// Whole import runs through the real binary over the copy of one file: a source that another
// program still writes, and what a copy carries beyond its bytes: both of its source's times, its
// user extended attributes, the holes of a sparse source.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/change_time.h"
#include "tests/support/fixed_texts.h"
#include "tests/support/held_upload.h"
#include "tests/support/import_tree.h"
#include "tests/support/paused_run.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The user attributes of the file at path, by name.
std::map<std::string, std::string> UserAttributes(const fs::path& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t length = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < length; at += static_cast<ssize_t>(std::strlen(names + at)) + 1) {
    const std::string name = names + at;
    if (!name.starts_with("user.")) continue;
    std::string value(65536, '\0');
    const ssize_t size = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
    value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
    attributes[name] = value;
  }
  return attributes;
}

[[nodiscard]] bool SetAttribute(const fs::path& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0;
}

class CopyImport : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }

  // Runs the import of the listing and gives its standard output after the banner.
  std::string Import(const std::string& listing) const {
    WriteFileBytes(tree_.Listing(), listing);
    const auto run = testing::AfterBanner(tree_.Run());
    EXPECT_EQ(run.standardError, "");
    return run.standardOutput;
  }

  testing::ImportTree tree_;
};

// A source that another program holds open for writing is busy, as an upload still arriving
// was under DOS: its copy fails as a sharing violation, the file and its line stay and the upload
// goes on into it whole. The next run, once the upload is done, moves it. The dry run, which asks
// for the source's lease as a run does, foresees it.
TEST_F(CopyImport, AnUploadStillBeingWrittenIsBusyAndMovedByALaterRun) {
  WriteFileBytes(in() / "done.zip", "a finished upload");
  testing::HeldUpload uploader(in() / "upload.zip", "the first part, ", "and the rest");
  ASSERT_TRUE(uploader.Started());
  const std::string listing = "UPLOAD.ZIP   STILL ARRIVING\r\nDONE.ZIP     FINISHED\r\n";
  WriteFileBytes(tree_.Listing(), listing);

  std::vector<std::string> dryRun = tree_.Arguments(tree_.master.string());
  dryRun.insert(dryRun.begin(), "--dry-run");
  const std::string plan = testing::RunKovalix(dryRun).standardOutput;
  EXPECT_NE(plan.find("    1  UPLOAD.ZIP    wait: another program has it open for writing (Could Not Copy, 288); "
                      "line kept\n"),
            std::string::npos)
      << plan;

  auto run = tree_.Run();
  EXPECT_EQ(run.standardError, " 288 \r\n");
  EXPECT_EQ(run.standardOutput.erase(0, testing::kBanner.size()),
            "\aCould Not Copy UPLOAD.ZIP  , File Not Moved!Moving: DONE.ZIP    , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(tree_.Listing()), "UPLOAD.ZIP   STILL ARRIVING\r\n");
  EXPECT_FALSE(fs::exists(out() / "UPLOAD.ZIP"));

  ASSERT_TRUE(uploader.Finish());
  EXPECT_EQ(ReadFileBytes(in() / "upload.zip"), "the first part, and the rest");
  EXPECT_EQ(Import("UPLOAD.ZIP   ARRIVED\r\n"), "Moving: UPLOAD.ZIP  , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(out() / "UPLOAD.ZIP"), "the first part, and the rest");
}

// The copy keeps both of its source's times, as cp -p and mv do: the time it was last read, to
// the nanosecond, and its DOS stamp (here the source's own, a whole even second).
TEST_F(CopyImport, TheCopyKeepsTheSourcesAccessAndModificationTimes) {
  WriteFileBytes(in() / "dated.zip", "an old upload");
  const timespec times[2] = {{946'684'800, 123'456'789}, {981'173'106, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, (in() / "dated.zip").c_str(), times, 0), 0);

  EXPECT_EQ(Import("DATED.ZIP    TWO TIMES\r\n"), "Moving: DATED.ZIP   , Errased.\r\n");
  struct stat copy{};
  ASSERT_EQ(::stat((out() / "DATED.ZIP").c_str(), &copy), 0);
  EXPECT_EQ(copy.st_atim.tv_sec, times[0].tv_sec);
  EXPECT_EQ(copy.st_atim.tv_nsec, times[0].tv_nsec);
  EXPECT_EQ(copy.st_mtim.tv_sec, times[1].tv_sec);
  EXPECT_EQ(copy.st_mtim.tv_nsec, 0);
}

// In the hour that the change to winter time repeats (2026-10-25 in Berlin: 02:00 to 03:00 local
// time, first in summer time from 00:00 UTC, then again in winter time from 01:00 UTC), a DOS stamp
// names two instants. Each copy gets its own source's, to the stamp's two seconds, in whichever
// order the run meets the two hours.
TEST(RepeatedHour, EachCopyKeepsItsSourcesInstant) {
  constexpr std::time_t kSummerTime = 1'792'888'200;     // 00:30 UTC, 02:30 local
  constexpr std::time_t kWinterTime = kSummerTime + 3600;  // 01:30 UTC, 02:30 local again
  struct Upload {
    const char* name;
    std::time_t modified;
    std::time_t copied;
  };
  constexpr Upload kUploads[] = {
      {"FIRST.ZIP", kWinterTime, kWinterTime},
      {"SECOND.ZIP", kSummerTime + 1, kSummerTime},
      {"THIRD.ZIP", kWinterTime + 59, kWinterTime + 58},
      {"FOURTH.ZIP", kSummerTime, kSummerTime},
  };
  // A POSIX rule, and the zone file, which a machine may lack.
  for (const char* zone : {"CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin"}) {
    SCOPED_TRACE(zone);
    if (std::string(zone) == "Europe/Berlin" && !fs::exists("/usr/share/zoneinfo/Europe/Berlin")) {
      GTEST_SKIP() << "no zone file for Europe/Berlin";
    }
    testing::ImportTree tree;
    std::string listing;
    for (const Upload& upload : kUploads) {
      WriteFileBytes(tree.in / upload.name, upload.name);
      const timespec times[2] = {{upload.modified, 0}, {upload.modified, 250'000'000}};
      ASSERT_EQ(::utimensat(AT_FDCWD, (tree.in / upload.name).c_str(), times, 0), 0);
      std::string nameField = upload.name;
      nameField.resize(13, ' ');
      listing += nameField + "AN UPLOAD\r\n";
    }
    WriteFileBytes(tree.Listing(), listing);
    testing::RunOptions inZone;
    inZone.environment = {{"TZ", zone}};
    ASSERT_EQ(testing::RunKovalix(tree.Arguments(tree.master.string()), inZone).exitCode, 0);
    for (const Upload& upload : kUploads) {
      struct stat copy{};
      ASSERT_EQ(::stat((tree.out / upload.name).c_str(), &copy), 0) << upload.name;
      EXPECT_EQ(copy.st_mtim.tv_sec, upload.copied) << upload.name;
      EXPECT_EQ(copy.st_mtim.tv_nsec, 0) << upload.name;
    }
  }
}

// An ACL in its extended attribute's form: the version, then each entry's tag, permission and id,
// in the order the kernel keeps them (by tag, then id).
struct AclEntry {
  std::uint16_t tag;
  std::uint16_t permission;
  std::uint32_t id = 0xFFFFFFFF;
};
std::string AclBytes(std::initializer_list<AclEntry> entries) {
  std::string bytes("\x02\0\0\0", 4);
  for (const AclEntry& entry : entries) bytes.append(reinterpret_cast<const char*>(&entry), sizeof entry);
  return bytes;
}
constexpr std::uint16_t kUserObject = 0x01, kUser = 0x02, kGroupObject = 0x04, kMask = 0x10, kOther = 0x20;

// What the host keeps as the attribute, when there is one.
std::optional<std::string> Attribute(const fs::path& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = ::getxattr(path.c_str(), name, value.data(), value.size());
  if (size < 0) return std::nullopt;
  value.resize(static_cast<std::size_t>(size));
  return value;
}

// A copy is never wider than its source: OUTPUTDIR's default ACL, which gives every new file there
// a named user's read, gives none to a copy. The copy has its source's access ACL, or none, as mv
// would leave it.
TEST_F(CopyImport, TheCopyHasItsSourcesAccessAclNotOutputDirsDefaultOne) {
  const std::string outputDefault =
      AclBytes({{kUserObject, 7}, {kUser, 4, 4242}, {kGroupObject, 5}, {kMask, 5}, {kOther, 5}});
  if (::setxattr(out().c_str(), "system.posix_acl_default", outputDefault.data(), outputDefault.size(), 0) != 0) {
    GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
  }
  struct Case {
    const char* name;
    std::optional<std::string> acl;
  };
  const Case kCases[] = {
      {"plain.zip", std::nullopt},
      {"shared.zip", AclBytes({{kUserObject, 6}, {kUser, 4, 4243}, {kGroupObject, 4}, {kMask, 4}, {kOther, 0}})},
  };
  std::string listing;
  for (const Case& c : kCases) {
    WriteFileBytes(in() / c.name, "an upload");
    fs::permissions(in() / c.name, fs::perms(0640));
    if (c.acl) {
      ASSERT_EQ(::setxattr((in() / c.name).c_str(), "system.posix_acl_access", c.acl->data(), c.acl->size(), 0), 0);
    }
    std::string field = c.name;
    std::ranges::transform(field, field.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    field.resize(13, ' ');
    listing += field + "AN UPLOAD\r\n";
  }
  EXPECT_EQ(Import(listing), "Moving: PLAIN.ZIP   , Errased.\r\nMoving: SHARED.ZIP  , Errased.\r\n");
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::string name = c.name;
    std::ranges::transform(name, name.begin(), [](char ch) { return static_cast<char>(std::toupper(ch)); });
    EXPECT_EQ(Attribute(out() / name, "system.posix_acl_access"), c.acl);
    struct stat copy{};
    ASSERT_EQ(::stat((out() / name).c_str(), &copy), 0);
    EXPECT_EQ(copy.st_mode & 07777, 0640U);
  }
}

// What a run knows of OUTPUTDIR's default ACL holds only while the directory shows no other
// program's change: a default ACL given to it while the run is under way keeps its entries off
// the copies made after, as one there from the start does.
TEST_F(CopyImport, ADefaultAclGivenToOutputDirDuringTheRunIsKeptOffTheLaterCopies) {
  const std::string outputDefault =
      AclBytes({{kUserObject, 7}, {kUser, 4, 4242}, {kGroupObject, 5}, {kMask, 5}, {kOther, 5}});
  if (::setxattr(out().c_str(), "system.posix_acl_default", outputDefault.data(), outputDefault.size(), 0) != 0 ||
      ::removexattr(out().c_str(), "system.posix_acl_default") != 0) {
    GTEST_SKIP() << "no ACLs on this file system: " << std::strerror(errno);
  }
  WriteFileBytes(in() / "first.zip", "an upload");
  WriteFileBytes(in() / "second.zip", "another upload");
  WriteFileBytes(tree_.Listing(), "FIRST.ZIP    AN UPLOAD\r\nSECOND.ZIP   ANOTHER UPLOAD\r\n");
  testing::PausedRun run(tree_.Arguments(tree_.master.string()), testing::kBanner + "Moving: FIRST.ZIP   ");
  ASSERT_TRUE(run.Paused());
  testing::WaitForANewChangeTime(out());
  ASSERT_EQ(::setxattr(out().c_str(), "system.posix_acl_default", outputDefault.data(), outputDefault.size(), 0), 0);
  const auto finished = run.Finish();
  EXPECT_EQ(finished.standardOutput,
            testing::kBanner + "Moving: FIRST.ZIP   , Errased.\r\nMoving: SECOND.ZIP  , Errased.\r\n");
  EXPECT_EQ(Attribute(out() / "FIRST.ZIP", "system.posix_acl_access"), std::nullopt);
  EXPECT_EQ(Attribute(out() / "SECOND.ZIP", "system.posix_acl_access"), std::nullopt);
}

// User attributes go with the copy, an empty value too; the DOS attributes do not, since a copy
// has ordinary ones.
TEST_F(CopyImport, TheCopyTakesTheSourcesUserAttributesButTheDosOnes) {
  const fs::path source = in() / "tagged.zip";
  WriteFileBytes(source, "an upload with attributes");
  if (!SetAttribute(source, "user.comment", "from the uploader")) {
    GTEST_SKIP() << "no user attributes on this file system: " << std::strerror(errno);
  }
  ASSERT_TRUE(SetAttribute(source, "user.empty", ""));
  ASSERT_TRUE(SetAttribute(source, "user.DOSATTRIB", "0x20"));

  EXPECT_EQ(Import("TAGGED.ZIP   ATTRIBUTES\r\n"), "Moving: TAGGED.ZIP  , Errased.\r\n");
  const std::map<std::string, std::string> expected = {{"user.comment", "from the uploader"}, {"user.empty", ""}};
  EXPECT_EQ(UserAttributes(out() / "TAGGED.ZIP"), expected);
}

// An attribute that OUTPUTDIR's file system has no room for is skipped, and the others go with
// the copy: INPUTDIR is a tmpfs, whose attributes may be larger than one block of the disk's.
TEST_F(CopyImport, AnAttributeThatCannotBeCopiedIsSkipped) {
  const testing::SmallDisk inputDisk(in(), "1m");
  if (!inputDisk.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << inputDisk.Refusal();
  const fs::path source = in() / "large.zip";
  WriteFileBytes(source, "an upload with a large attribute");
  const std::string large(10'000, 'x');
  if (!SetAttribute(source, "user.large", large) || !SetAttribute(source, "user.small", "kept")) {
    GTEST_SKIP() << "no user attributes on a tmpfs here: " << std::strerror(errno);
  }
  const fs::path probe = out() / "probe";
  WriteFileBytes(probe, "");
  if (SetAttribute(probe, "user.large", large)) GTEST_SKIP() << "OUTPUTDIR's file system takes the large attribute";
  fs::remove(probe);

  EXPECT_EQ(Import("LARGE.ZIP    ATTRIBUTES\r\n"), "Moving: LARGE.ZIP   , Errased.\r\n");
  EXPECT_EQ(ReadFileBytes(out() / "LARGE.ZIP"), "an upload with a large attribute");
  const std::map<std::string, std::string> expected = {{"user.small", "kept"}};
  EXPECT_EQ(UserAttributes(out() / "LARGE.ZIP"), expected);
}

// A disk image of 256 MiB that holds 8 KiB of data, the rest holes.
constexpr off_t kImageSize = 256 * 1024 * 1024;
void MakeImage(const fs::path& path) {
  WriteFileBytes(path, "");
  fs::resize_file(path, kImageSize);
  std::fstream image(path, std::ios::binary | std::ios::in | std::ios::out);
  image.write(std::string(4096, 'b').data(), 4096);
  image.seekp(kImageSize / 2);
  image.write(std::string(4096, 'm').data(), 4096);
}

blkcnt_t BlocksOf(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0);
  return status.st_blocks;
}

// Its holes stay holes: the copy of a sparse disk image takes no more room than its source, as
// with cp --sparse=auto, and holds the same bytes.
TEST_F(CopyImport, ASparseImageIsCopiedWithItsHoles) {
  MakeImage(in() / "disk.img");
  const blkcnt_t sourceBlocks = BlocksOf(in() / "disk.img");
  if (sourceBlocks * 512 >= kImageSize) GTEST_SKIP() << "this file system keeps no holes";
  const fs::path kept = tree_.root.path() / "disk.img";
  fs::copy_file(in() / "disk.img", kept);

  EXPECT_EQ(Import("DISK.IMG     A SPARSE IMAGE\r\n"), "Moving: DISK.IMG    , Errased.\r\n");
  EXPECT_EQ(fs::file_size(out() / "DISK.IMG"), static_cast<std::uintmax_t>(kImageSize));
  EXPECT_LE(BlocksOf(out() / "DISK.IMG") * 10, sourceBlocks * 11);
  std::ifstream copy(out() / "DISK.IMG", std::ios::binary);
  std::string middle(4096, '\0');
  copy.seekg(kImageSize / 2);
  copy.read(middle.data(), 4096);
  EXPECT_EQ(middle, std::string(4096, 'm'));
}

// So a disk with room for the image's data, but not for its size, takes it, as it would take it
// from mv.
TEST_F(CopyImport, ASparseImageFitsADiskSmallerThanItsSize) {
  const testing::SmallDisk small(out(), "1m");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  MakeImage(in() / "disk.img");
  if (BlocksOf(in() / "disk.img") * 512 >= kImageSize) GTEST_SKIP() << "this file system keeps no holes";

  EXPECT_EQ(Import("DISK.IMG     A SPARSE IMAGE\r\n"), "Moving: DISK.IMG    , Errased.\r\n");
  EXPECT_EQ(fs::file_size(out() / "DISK.IMG"), static_cast<std::uintmax_t>(kImageSize));
}

}  // namespace
}  // namespace kovalix
