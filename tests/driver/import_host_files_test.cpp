// Whole import runs through the real binary over what a Linux host adds to a DOS tree: links,
// devices, pipes and sockets under listed names, a disk that fills during a copy, permissions and
// owners, the open-file limit, and what a killed run left behind.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/fixed_texts.h"
#include "tests/support/import_tree.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

namespace fs = std::filesystem;
using testing::NamesIn;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

std::string CouldNotCopy(const std::string& nameField) { return "\aCould Not Copy " + nameField + ", File Not Moved!"; }

// A socket bound at path, left there when the descriptor is closed.
void MakeSocket(const fs::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

mode_t ModeOf(const fs::path& path) {
  struct stat status{};
  EXPECT_EQ(::lstat(path.c_str(), &status), 0);
  return status.st_mode;
}

// The import tree; a run goes through the real binary, with the banner checked and taken off its
// standard output.
class HostFileImport : public ::testing::Test {
 protected:
  fs::path in() const { return tree_.in; }
  fs::path out() const { return tree_.out; }
  fs::path elsewhere() const { return tree_.root.path() / "elsewhere"; }
  fs::path master() const { return tree_.master; }

  void List(const std::string& listing) { WriteFileBytes(tree_.Listing(), listing); }
  std::string Listing() const { return ReadFileBytes(tree_.Listing()); }
  std::string Master() const { return fs::exists(master()) ? ReadFileBytes(master()) : ""; }

  testing::ProgramRun Import(const testing::RunOptions& options = {}) const {
    return testing::AfterBanner(testing::RunKovalix(tree_.Arguments(master().string()), options));
  }

  testing::ImportTree tree_;
};

// A listed name in INPUTDIR that is no regular file is never read, copied or deleted, however it
// leads elsewhere: a link to a private file, a link to an endless device, the device itself, a
// pipe, a socket. Each is a copy refused for access (261), as a directory is.
TEST_F(HostFileImport, AListedNameThatIsNoRegularFileIsRefusedAndKept) {
  fs::create_directory(elsewhere());
  WriteFileBytes(elsewhere() / "private", "not for the file area");
  fs::permissions(elsewhere() / "private", fs::perms::owner_read | fs::perms::owner_write);
  struct Case {
    const char* name;
    std::function<bool(const fs::path&)> make;  // false: the host cannot make it here
  };
  const Case cases[] = {
      {"link.zip", [this](const fs::path& p) { fs::create_symlink(elsewhere() / "private", p); return true; }},
      {"zero.zip", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); return true; }},
      {"device.zip", [](const fs::path& p) { return ::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) == 0; }},
      {"pipe.zip", [](const fs::path& p) { return ::mkfifo(p.c_str(), 0666) == 0; }},
      {"socket.zip", [](const fs::path& p) { MakeSocket(p); return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path listed = in() / c.name;
    if (!c.make(listed)) {
      RecordProperty(std::string("cannot make ") + c.name, std::strerror(errno));
      continue;
    }
    const mode_t kind = ModeOf(listed) & S_IFMT;
    std::string nameField = c.name;
    for (char& ch : nameField) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    nameField.resize(12, ' ');
    const std::string listing = nameField + " NOT A FILE\r\n";
    List(listing);

    const auto run = Import();
    EXPECT_EQ(run.standardOutput, CouldNotCopy(nameField));
    EXPECT_EQ(run.standardError, " 261 \r\n");
    EXPECT_EQ(ModeOf(listed) & S_IFMT, kind) << "the listed entry is kept as it was";
    EXPECT_TRUE(fs::is_empty(out()));
    EXPECT_EQ(Listing(), listing);
    EXPECT_EQ(Master(), "");
    fs::remove(listed);
  }
  EXPECT_EQ(ReadFileBytes(elsewhere() / "private"), "not for the file area");
}

// Under a listed name in OUTPUTDIR, a link to a file outside it, a link that leads nowhere, a
// pipe or a socket is never written through or replaced: the copy is refused and the source kept.
TEST_F(HostFileImport, NoRegularFileUnderTheListedNameInOutputDirIsCopiedOver) {
  fs::create_directory(elsewhere());
  WriteFileBytes(elsewhere() / "precious", "outside the file area");
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Case cases[] = {
      {"link out of the directory", [this](const fs::path& p) { fs::create_symlink(elsewhere() / "precious", p); }},
      {"dangling link", [this](const fs::path& p) { fs::create_symlink(elsewhere() / "missing", p); }},
      {"pipe", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0666), 0); }},
      {"socket", [](const fs::path& p) { MakeSocket(p); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(in() / "upload.zip", "the upload");
    c.make(out() / "upload.zip");
    const mode_t kind = ModeOf(out() / "upload.zip") & S_IFMT;
    List("UPLOAD.ZIP   NEW\r\n");

    const auto run = Import();
    EXPECT_EQ(run.standardOutput, CouldNotCopy("UPLOAD.ZIP  "));
    EXPECT_EQ(run.standardError, " 261 \r\n");
    EXPECT_EQ(ModeOf(out() / "upload.zip") & S_IFMT, kind);
    EXPECT_EQ(NamesIn(out()), std::vector<std::string>{"upload.zip"});
    EXPECT_EQ(ReadFileBytes(in() / "upload.zip"), "the upload");
    EXPECT_EQ(Listing(), "UPLOAD.ZIP   NEW\r\n");
    fs::remove(out() / "upload.zip");
  }
  EXPECT_EQ(ReadFileBytes(elsewhere() / "precious"), "outside the file area");
  EXPECT_FALSE(fs::exists(elsewhere() / "missing"));
}

// A copy that fills the disk leaves OUTPUTDIR as it was: a good file under the listed name keeps
// its bytes, and no partial file or other name is left. The source and its line stay, and the
// next run on a disk with room moves the file as if nothing had happened.
TEST_F(HostFileImport, ACopyThatFillsTheDiskLeavesOutputDirAsItWas) {
  const testing::SmallDisk small(out(), "64k");
  if (!small.Mounted()) GTEST_SKIP() << "cannot mount a tmpfs here: " << small.Refusal();
  const std::string upload(200'000, 'u');
  WriteFileBytes(in() / "big.zip", upload);
  WriteFileBytes(in() / "new.zip", upload);
  WriteFileBytes(out() / "big.zip", "the good old file");
  const std::string listing = "BIG.ZIP      REPLACES A GOOD FILE\r\nNEW.ZIP      NOTHING THERE BEFORE\r\n";
  List(listing);

  const auto run = Import();
  EXPECT_EQ(run.standardOutput, CouldNotCopy("BIG.ZIP     ") + CouldNotCopy("NEW.ZIP     "));
  EXPECT_EQ(run.standardError, " 10 \r\n 10 \r\n");
  EXPECT_EQ(NamesIn(out()), std::vector<std::string>{"big.zip"});
  EXPECT_EQ(ReadFileBytes(out() / "big.zip"), "the good old file");
  EXPECT_TRUE(ReadFileBytes(in() / "big.zip") == upload && ReadFileBytes(in() / "new.zip") == upload);
  EXPECT_EQ(Listing(), listing);
  EXPECT_EQ(Master(), "");
}

// The copy has the source's permission bits with the owner's write bit, whatever the umask, and
// as root the source's owner and group: the file area sees the upload area's file, never wider.
TEST_F(HostFileImport, TheCopyHasTheSourcesPermissionsOwnerAndGroup) {
  struct Case {
    const char* name;
    mode_t source;
    mode_t copy;
  };
  const bool root = ::geteuid() == 0;
  // A read-only source comes last: once it is copied and recorded its delete is refused, which
  // ends the run. Only root can read one without any permission.
  std::vector<Case> cases = {{"PRIVATE.ZIP", 0600, 0600}, {"PUBLIC.ZIP", 0644, 0644}, {"GROUP.ZIP", 0750, 0750}};
  cases.push_back(root ? Case{"NONE.ZIP", 0000, 0200} : Case{"GUARDED.ZIP", 0444, 0644});
  std::string listing;
  for (const Case& c : cases) {
    WriteFileBytes(in() / c.name, c.name);
    ASSERT_EQ(::chmod((in() / c.name).c_str(), c.source), 0);
    std::string nameField = c.name;
    nameField.resize(12, ' ');
    listing += nameField + " PERMISSIONS\r\n";
  }
  constexpr uid_t kOwner = 65534;
  constexpr gid_t kGroup = 65533;
  if (root) {
    ASSERT_EQ(::chown((in() / "GROUP.ZIP").c_str(), kOwner, kGroup), 0);
  }
  List(listing);

  const mode_t previous = ::umask(0);
  const auto run = Import();
  ::umask(previous);
  ASSERT_EQ(run.standardError, "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ModeOf(out() / c.name) & 07777, c.copy);
  }
  struct stat group{};
  ASSERT_EQ(::stat((out() / "GROUP.ZIP").c_str(), &group), 0);
  if (root) {
    EXPECT_EQ(group.st_uid, kOwner);
    EXPECT_EQ(group.st_gid, kGroup);
  } else {
    EXPECT_EQ(group.st_uid, ::geteuid());
  }
}

// With a single descriptor left after the directories the run holds and FILES.BBS, the master
// directory file's open fails as an open with no handle left, whether or not its directory must be
// read again to look for it.
TEST_F(HostFileImport, NoDescriptorLeftForTheMasterFileIsTheSameErrorEveryRun) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own as the program starts";
#endif
  WriteFileBytes(in() / "a.zip", "a");
  List("A.ZIP        ONE\r\n");
  testing::RunOptions options;
  options.openFileLimit = 6;  // standard input, output and error, the two directories held, the listing
  for (int run = 0; run < 8; ++run) {
    SCOPED_TRACE(run);
    // A change just now leaves the directory's names in doubt, so that a lookup reads them again.
    if (run % 2 == 1) WriteFileBytes(tree_.root.path() / "touched", "");
    if (run % 4 >= 2) WriteFileBytes(master(), "");
    const auto result = Import(options);
    EXPECT_EQ(result.standardOutput, testing::WritingReport(75));
    EXPECT_EQ(Listing(), "A.ZIP        ONE\r\n");
    EXPECT_TRUE(fs::exists(in() / "a.zip"));
    fs::remove(master());
    fs::remove(tree_.root.path() / "touched");
  }
}

// A copy a killed run was writing under a name of its own is removed by the next run that copies
// into the directory; one that a running program holds locked is left alone.
TEST_F(HostFileImport, LeftoversOfAKilledRunAreRemovedAndThoseInUseKept) {
  WriteFileBytes(out() / ".kovalix-12345678", "half a copy");
  WriteFileBytes(out() / ".kovalix-87654321", "a copy being written");
  const int held = ::open((out() / ".kovalix-87654321").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  WriteFileBytes(out() / ".kovalix-notes", "no lock, but a directory's");
  fs::remove(out() / ".kovalix-notes");
  fs::create_directory(out() / ".kovalix-notes");
  WriteFileBytes(in() / "a.zip", "a");
  List("A.ZIP        ONE\r\n");

  const auto run = Import();
  ::close(held);
  EXPECT_EQ(run.standardOutput, "Moving: A.ZIP       , Errased.\r\n");
  EXPECT_EQ(NamesIn(out()), (std::vector<std::string>{".kovalix-87654321", ".kovalix-notes", "A.ZIP"}));
}

}  // namespace
}  // namespace kovalix
