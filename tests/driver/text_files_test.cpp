// The driver's file statements in-process, on real files, with the fault seam for what the host
// cannot do on demand.
#include "driver/text_files.h"


#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "driver/run_error.h"
#include "platform/host/services.h"
#include "tests/support/change_time.h"
#include "tests/support/faulty_dos_services.h"
#include "tests/support/forwarding_services.h"
#include "tests/support/host_entries.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using enum RunErrorNumber;
using testing::DosCall;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

// The number of the run error the statement throws, 0 when it throws none.
template <class Statement>
int RunErrorOf(Statement statement) {
  // Only RunError is turned into a number; another exception passes through and fails the test. A
  // statement that works gives 0, so one EXPECT_EQ against 0 or an int(RunErrorNumber) covers both
  // outcomes.
  try {
    statement();
  } catch (const RunError& error) {
    return static_cast<int>(error.number);
  }
  return 0;
}

// The table under test makes its file calls through faulty, which is built over the host's own
// services, so a test works on real files and can still count calls or make a chosen one fail.
// Snapshot() asks the host directly and so neither adds to those counts nor meets a fault set for
// the statement under test.
class TextFiles : public ::testing::Test {
 protected:
  // Closes what a test left open, while the table and the services under it still exist. The close
  // can itself throw a RunError, for instance when a buffer cannot be written, and an exception
  // leaving a destructor would end the whole test program; RunErrorOf catches it here.
  ~TextFiles() override { std::ignore = RunErrorOf([&] { CloseEveryFile(files); }); }
  [[nodiscard]] std::string Path(const std::string& name) const { return dir / name; }
  // A missing snapshot is recorded as a failure but does not stop the test: the caller gets an
  // empty FileSnapshot and carries on, so later checks may fail as a consequence of this one.
  [[nodiscard]] FileSnapshot Snapshot(const std::string& path) {
    const auto snapshot = host.files.TakeFileSnapshot(path);
    EXPECT_TRUE(snapshot.has_value()) << path;
    return snapshot.value_or(FileSnapshot{});
  }
  // Deletes the file as the move pass deletes a source it has just copied.
  [[nodiscard]] bool DeleteAsCopied(const std::string& path) { return DeleteCopiedFile(files, path, Snapshot(path)); }

  // The order of these four members matters: faulty is built from host, and files from faulty and
  // host, so each must be declared after what it uses. Destruction runs the other way round, with
  // the directory outliving the table that works in it.
  testing::TempDir dir;
  HostDosServices host;
  testing::FaultyDosServices faulty{host.Services()};
  TextFileTable files{faulty.files, host.deviceErrors};
};

struct AppendCase {
  const char* what;
  std::string before;
  std::string after;  // once "NEW" has been appended
};

// The text is written over the bytes from the Ctrl-Z on, and what lies beyond it stays. In
// "several Ctrl-Z" the mark is at offset 3, NEW covers offsets 3 to 5, and two of the five Ctrl-Z
// and the tail remain: the file keeps its 12 bytes.
TEST_F(TextFiles, AppendsAtTheFirstCtrlZOfTheLast128BytesAndNeverShortens) {
  // With 200 bytes the last 128 begin at offset 200 - 128 = 72. A Ctrl-Z at 72 is therefore still
  // found and overwritten, while one at 71 is out of reach, so NEW goes to the end and the file
  // grows to 203 bytes.
  const std::string lines(200, 'x');
  const AppendCase cases[] = {
      {"empty", "", "NEW"},
      {"no Ctrl-Z", "OLD\r\n", "OLD\r\nNEW"},
      {"Ctrl-Z last", "OLD\x1A", "OLDNEW"},
      {"several Ctrl-Z", "OLD\x1A\x1A\x1A\x1A\x1Atail", "OLDNEW\x1A\x1Atail"},
      {"Ctrl-Z with more behind it than is written", "OLD\x1A" "0123456789", "OLDNEW23456789"},
      {"Ctrl-Z 128 bytes before the end", lines.substr(0, 72) + "\x1A" + lines.substr(73),
       lines.substr(0, 72) + "NEW" + lines.substr(75)},
      {"Ctrl-Z 129 bytes before the end", lines.substr(0, 71) + "\x1A" + lines.substr(72),
       lines.substr(0, 71) + "\x1A" + lines.substr(72) + "NEW"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from its own bytes: the file is written anew before the open, and read back
    // after the close, because a text this short stays in the buffer until then.
    WriteFileBytes(Path("MASTER.DIR"), c.before);
    const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
    WriteText(files, master, "NEW");
    CloseTextFile(files, master);
    EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), c.after);
  }
}

// Each write is placed as the file is when it is made. Alone, a run's writes follow one another
// from the first Ctrl-Z, as on DOS, even over bytes behind it; once another program has changed
// the file's size, the next write goes to the file's end as that program left it.
TEST_F(TextFiles, AppendsFollowOneAnotherUntilAnotherProgramChangesTheFile) {
  // The file has 14 bytes and its Ctrl-Z at offset 3, so AB lands on offsets 3 and 4. Alone, CD
  // follows at 5 and 6. After a foreign X the size is 15, no longer the 14 the run left, and CD
  // goes to offset 15. With X and a Ctrl-Z the size is 16, yet CD still starts at 15: the foreign
  // Ctrl-Z counts as the end of the text and is overwritten.
  const struct {
    const char* what;
    std::string between;  // appended by another program after the first write
    std::string after;
  } cases[] = {
      {"alone", "", "OLDABCD3456789"},
      {"another program's line with a Ctrl-Z", "X\x1A", "OLDAB123456789XCD"},
      {"another program's line", "X", "OLDAB123456789XCD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFileBytes(Path("MASTER.DIR"), "OLD\x1A" "0123456789");
    const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
    // The next line reads the file back, so AB must be on disk by then; text still waiting in the
    // buffer would be missed, and the other program's line would be put behind the wrong bytes.
    WriteWholeText(files, master, "AB");
    // In the "alone" case this rewrites the same bytes. The size stays 14, and the run's next
    // write still follows its first.
    WriteFileBytes(Path("MASTER.DIR"), ReadFileBytes(Path("MASTER.DIR")) + c.between);
    WriteWholeText(files, master, "CD");
    CloseTextFile(files, master);
    EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), c.after);
  }
}

// Nothing is written between the open and the close, so the file exists without any record having
// been appended, and holds no byte, not even a Ctrl-Z.
TEST_F(TextFiles, AppendCreatesAMissingFileEmpty) {
  const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
  CloseTextFile(files, master);
  EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), "");
}

// Another area's run makes the master directory file, and appends its first record, between this
// run's open that found no file and its create.
class MadeBeforeTheCreate : public testing::ForwardingFiles {
 public:
  MadeBeforeTheCreate(FileServices& target, std::string path) : ForwardingFiles(target), path_(std::move(path)) {}
  // The rival file is written immediately before the create is passed on, so the real create meets
  // a file that the open before it did not find. Writing it in the constructor would let that
  // first open succeed, and the race would not be tested.
  DosResult<FileHandle> CreateNewFile(std::string_view path, std::uint8_t attribute) override {
    WriteFileBytes(path_, "THEIRS\r\n");
    return ForwardingFiles::CreateNewFile(path, attribute);
  }

 private:
  std::string path_;
};

TEST_F(TextFiles, AppendOpensAFileMadeMeanwhileAndNeverEmptiesIt) {
  // This test needs its own table, since the fixture's works through faulty. The fixture's
  // destructor does not know that table, so the test closes its file itself, and madeMeanwhile is
  // declared first to outlive the table that refers to it.
  MadeBeforeTheCreate madeMeanwhile(host.files, Path("MASTER.DIR"));
  TextFileTable raced{madeMeanwhile, host.deviceErrors};
  const TextFile master = OpenForAppend(raced, Path("MASTER.DIR"));
  WriteWholeText(raced, master, "OURS\r\n");
  CloseTextFile(raced, master);
  EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), "THEIRS\r\nOURS\r\n");
}

// The column carries on from one write to the next. AB gives 2; tab, LF and 0x01 add nothing; the
// blank, 0x7F, 0x80 and 0xFF add one each, making 6; CR sets it to 0. In the last write Z would
// make 3, but the CR starts again and W leaves 1.
TEST_F(TextFiles, CountsColumnsSinceTheLastCr) {
  const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
  const std::pair<std::string, int> writes[] = {
      {"AB", 2}, {"\t\n\x01", 2}, {" \x7F\x80\xFF", 6}, {"\r", 0}, {"\nXY", 2}, {"Z\r\nW", 1},
  };
  for (const auto& [text, column] : writes) {
    WriteText(files, master, text);
    EXPECT_EQ(TextColumn(files, master), column);
  }
  CloseTextFile(files, master);
  EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), "AB\t\n\x01 \x7F\x80\xFF\r\nXYZ\r\nW");
}

// A buffer goes out as soon as it is full, not when the next byte comes: 511 bytes cause no write,
// the 512th causes the first. The 1100 bytes that follow are 2 * 512 + 76, so two more writes make
// 3, and the close sends the remaining 76 as the fourth.
TEST_F(TextFiles, WritesThroughA512ByteBuffer) {
  const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
  WriteText(files, master, std::string(511, 'a'));
  EXPECT_EQ(faulty.CallCount(DosCall::AppendWhole), 0);
  WriteText(files, master, "b");
  EXPECT_EQ(faulty.CallCount(DosCall::AppendWhole), 1);
  WriteText(files, master, std::string(1100, 'c'));
  EXPECT_EQ(faulty.CallCount(DosCall::AppendWhole), 3);
  CloseTextFile(files, master);
  EXPECT_EQ(faulty.CallCount(DosCall::AppendWhole), 4);
  EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), std::string(511, 'a') + "b" + std::string(1100, 'c'));
}

// A file opened for appending takes each buffer whole or not at all.
TEST_F(TextFiles, AShortWriteIsDiskFullAndClosesTheFileWithoutTheRest) {
  WriteFileBytes(Path("MASTER.DIR"), "OLD\r\n");
  const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
  // The 600 bytes fill one buffer of 512 and leave 88. The limit of 100 is too small for the full
  // buffer, so none of it reaches the file and the old line stands alone.
  faulty.LimitWrittenBytes(100);
  EXPECT_EQ(RunErrorOf([&] { WriteText(files, master, std::string(600, 'r')); }), int(DiskFull));
  EXPECT_EQ(faulty.CallCount(DosCall::CloseFile), 1);
  EXPECT_EQ(ReadFileBytes(Path("MASTER.DIR")), "OLD\r\n");
  // The error has already closed the file, so there is nothing left to close or flush: the write
  // count stays at 1, which shows that the remaining 88 bytes were dropped and not tried again.
  EXPECT_EQ(RunErrorOf([&] { CloseEveryFile(files); }), 0);
  EXPECT_EQ(faulty.CallCount(DosCall::AppendWhole), 1);
}

TEST_F(TextFiles, AFailedFlushAtTheCloseIsReportedAndTheFileClosed) {
  const TextFile master = OpenForAppend(files, Path("MASTER.DIR"));
  WriteText(files, master, "RECORD\r\n");
  // The 8 bytes of the record are still in the buffer, so the first write is the one the close
  // makes. The error must not keep the file in the table: it is closed once, and a second
  // CloseEveryFile has nothing to report.
  faulty.FailCall(DosCall::AppendWhole, 1, DosError::LockViolation);
  EXPECT_EQ(RunErrorOf([&] { CloseEveryFile(files); }), int(PermissionDenied));
  EXPECT_EQ(faulty.CallCount(DosCall::CloseFile), 1);
  EXPECT_EQ(RunErrorOf([&] { CloseEveryFile(files); }), 0);
}

// A case fails in one of two ways: with device set, a device error is raised and error is not
// used; without it, the read returns error. The same read thus ends in different run errors,
// depending on which kind of failure stopped it.
struct FailedReadCase {
  const char* what;
  std::optional<DeviceError> device;
  DosError error;
  RunErrorNumber expected;
};

TEST_F(TextFiles, AFailedReadClosesTheFileAtOnce) {
  const FailedReadCase cases[] = {
      {"refused", std::nullopt, DosError::AccessDenied, PathFileAccessError},
      {"locked", std::nullopt, DosError::LockViolation, PermissionDenied},
      {"not ready", DeviceError::NotReady, DosError::None, DiskNotReady},
      {"read fault", DeviceError::ReadFault, DosError::None, DeviceIoError},
  };
  WriteFileBytes(Path("FILES.BBS"), "AAA\r\nBBB\r\n");
  // The fault seam numbers calls from the start of the test, not per case, so these two carry the
  // totals over. The next read is call reads + 1; the fault is set after the open, which works
  // because opening for input reads nothing yet.
  int reads = 0;
  int closes = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const TextFile listing = OpenForInput(files, Path("FILES.BBS"));
    if (c.device) {
      faulty.RaiseDeviceErrorOn(DosCall::ReadFile, reads + 1, *c.device);
    } else {
      faulty.FailCall(DosCall::ReadFile, reads + 1, c.error);
    }
    EXPECT_EQ(RunErrorOf([&] { std::ignore = AtEndOfText(files, listing); }), int(c.expected));
    // One more close per case, made by the failed read itself, as no case calls a close. That also
    // frees FILES.BBS for the open of the next case.
    EXPECT_EQ(faulty.CallCount(DosCall::CloseFile), ++closes);
    reads = faulty.CallCount(DosCall::ReadFile);
  }
}

// A line longer than the room is cut and its rest skipped: with room for 4 the first call gives
// 0123, and the next call starts at AB, not at 4567. A line that fills the room exactly, AB in 2,
// still counts as whole. The Ctrl-Z ends the text, so CD is not read.
TEST_F(TextFiles, ReadsLinesWithoutALimitOfTheirOwnAndCutsAtTheRoomAsked) {
  WriteFileBytes(Path("FILES.BBS"), "0123456789\r\nAB\x1A" "CD");
  const TextFile listing = OpenForInput(files, Path("FILES.BBS"));
  const TextLine cut = ReadTextLine(files, listing, 4);
  EXPECT_EQ(cut.bytes, "0123");
  EXPECT_FALSE(cut.whole);
  const TextLine whole = ReadTextLine(files, listing, 2);
  EXPECT_EQ(whole.bytes, "AB");
  EXPECT_TRUE(whole.whole);
  EXPECT_TRUE(AtEndOfText(files, listing));
}

// The new text goes to a second file beside the target, so the target keeps its old line until a
// commit. The count of directory entries is back at 1, which shows that the second file is gone.
TEST_F(TextFiles, AReplacementNotCommittedIsDeletedWhenClosed) {
  WriteFileBytes(Path("FILES.BBS"), "OLD\r\n");
  const TextFile listing = OpenForReplacement(files, Path("FILES.BBS"));
  WriteText(files, listing, "NEW\r\n");
  EXPECT_EQ(RunErrorOf([&] { CloseEveryFile(files); }), 0);
  EXPECT_EQ(ReadFileBytes(Path("FILES.BBS")), "OLD\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST_F(TextFiles, ACommittedReplacementTakesThePlaceOfItsTarget) {
  WriteFileBytes(Path("FILES.BBS"), "OLD\r\n");
  // The target is named in lower case while the directory holds FILES.BBS. The existing entry must
  // be found regardless of case and keep its spelling; otherwise the directory would end up with
  // two entries and the old text would survive.
  const TextFile listing = OpenForReplacement(files, Path("files.bbs"));
  WriteText(files, listing, "NEW\r\n");
  CommitReplacement(files, listing);
  EXPECT_EQ(ReadFileBytes(Path("FILES.BBS")), "NEW\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
  EXPECT_EQ(faulty.CallCount(DosCall::PlaceCopy), 1);
}

// The names are judged before the platform is called: LPT1: is a device, and the others hold
// characters a DOS file name cannot have. The empty snapshot in the delete does no harm for the
// same reason, as the name is refused first. Call counts are not negative, so a sum of 0 means
// that none of the three calls was made.
TEST_F(TextFiles, RefusesDeviceNamesAndBadNamesBeforeAskingThePlatform) {
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForInput(files, "LPT1:"); }), int(DeviceUnavailable));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, "C:\\M<.DIR"); }), int(BadFileName));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForReplacement(files, "IN\\*.BBS"); }), int(BadFileName));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteCopiedFile(files, "IN\\A|B", FileSnapshot{}); }), int(BadFileName));
  EXPECT_EQ(faulty.CallCount(DosCall::OpenFile) + faulty.CallCount(DosCall::DeleteUnchangedFile) +
                faulty.CallCount(DosCall::IdentifyPath),
            0);
}

TEST_F(TextFiles, OpeningForAppendFailsWithTheNumbersOfItsCause) {
  std::filesystem::create_directory(dir.path() / "SUB");
  WriteFileBytes(Path("READONLY.DIR"), "");
  std::filesystem::permissions(Path("READONLY.DIR"), std::filesystem::perms::owner_read);
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("READONLY.DIR")); }), int(PathFileAccessError));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("SUB")); }), int(PathFileAccessError));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("GONE/MASTER.DIR")); }), int(PathNotFound));
  // Call 1 is the create for NEW.DIR only as long as the three failed opens above do not get as
  // far as creating a file. Access denied at the create gives TooManyFiles, while a read-only file
  // refused at the open gives PathFileAccessError.
  faulty.FailCall(DosCall::CreateNewFile, 1, DosError::AccessDenied);
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("NEW.DIR")); }), int(TooManyFiles));
  const int opens = faulty.CallCount(DosCall::OpenFile);
  faulty.FailCall(DosCall::OpenFile, opens + 1, DosError::SharingViolation);
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("NEW.DIR")); }), int(PermissionDenied));
  // The attempt before this one stopped at its open, call opens + 1, so this attempt's open is
  // opens + 2. An extra open call inside OpenForAppend would shift these numbers.
  faulty.RaiseDeviceErrorOn(DosCall::OpenFile, opens + 2, DeviceError::WriteProtected);
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("NEW.DIR")); }), int(PermissionDenied));
  EXPECT_EQ(RunErrorOf([&] { CloseEveryFile(files); }), 0);
}

// One file is reached by three spellings: a DOS path in upper case, a symbolic link, and a path
// with a dot and mixed case. Comparing paths would miss the link. The handle of the first open is
// dropped, but the table still holds the file, and that is what the append and the delete run
// into.
TEST_F(TextFiles, AFileHeldOpenIsRecognisedByIdentityNotByPath) {
  std::filesystem::create_directory(dir.path() / "in");
  WriteFileBytes(dir.path() / "in" / "files.bbs", "AAA\r\n");
  std::filesystem::create_symlink(dir.path() / "in" / "files.bbs", dir.path() / "LINK.BBS");
  std::ignore = OpenForInput(files, Path("IN\\FILES.BBS"));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = OpenForAppend(files, Path("LINK.BBS")); }), int(FileAlreadyOpen));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteAsCopied(Path("in/./Files.Bbs")); }), int(FileAlreadyOpen));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "in" / "files.bbs"));
}

TEST_F(TextFiles, DeletesOnlyOrdinaryFilesItMayDelete) {
  WriteFileBytes(Path("PLAIN.ZIP"), "p");
  WriteFileBytes(Path("READONLY.ZIP"), "r");
  std::filesystem::permissions(Path("READONLY.ZIP"), std::filesystem::perms::owner_read);
  // The name is padded with blanks, and both the snapshot and the delete must find PLAIN.ZIP by
  // it. The snapshot is kept for the later calls: once the file is gone the same delete gives
  // FileNotFound, and a missing directory gives PathNotFound.
  const FileSnapshot plain = Snapshot(Path("PLAIN.ZIP    "));
  EXPECT_EQ(RunErrorOf([&] { EXPECT_TRUE(DeleteCopiedFile(files, Path("PLAIN.ZIP    "), plain)); }), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("PLAIN.ZIP")));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteCopiedFile(files, Path("PLAIN.ZIP"), plain); }), int(FileNotFound));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteAsCopied(Path("READONLY.ZIP")); }), int(PathFileAccessError));
  EXPECT_TRUE(std::filesystem::exists(Path("READONLY.ZIP")));
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteCopiedFile(files, Path("GONE/X.ZIP"), plain); }), int(PathNotFound));

  WriteFileBytes(Path("HIDDEN.ZIP"), "h");
  // This part comes last because the skip leaves the test at once; the checks above have run by
  // then. A hidden file is reported as not found, unlike the read-only one, which is refused with
  // an access error.
  if (!testing::SetDosAttributes(Path("HIDDEN.ZIP"), "0x22")) {
    GTEST_SKIP() << "no extended attributes here for a hidden file";
  }
  EXPECT_EQ(RunErrorOf([&] { std::ignore = DeleteAsCopied(Path("HIDDEN.ZIP")); }), int(FileNotFound));
  EXPECT_TRUE(std::filesystem::exists(Path("HIDDEN.ZIP")));
}

// What happens to a file between its snapshot and the delete decides: only the same file, unchanged,
// under the same entry, is deleted; the entry is the one the snapshot found, whatever the path finds now.
TEST_F(TextFiles, DeletesTheFileOfTheSnapshotOnlyWhileItIsUnchanged) {
  // The change is a plain function pointer, so the lambdas below cannot capture anything and get
  // the directory as their argument. A null kept means that the directory must be empty after the
  // delete.
  struct Case {
    const char* what;
    void (*change)(const std::filesystem::path& directory);
    bool deleted;
    const char* kept;  // the name left in the directory, if any
  };
  // Same name, size or content is not enough to allow the delete: the rename puts another file
  // under the name, and the mode change leaves the bytes alone. In the case of the exact name,
  // UP.ZIP now matches the path better than up.zip does, yet up.zip is the file that was copied,
  // so it goes and the newcomer stays.
  const Case cases[] = {
      {"nothing happens", [](const std::filesystem::path&) {}, true, nullptr},
      {"the file grows", [](const std::filesystem::path& d) { WriteFileBytes(d / "up.zip", "copied, and more"); }, false, "up.zip"},
      {"the file is renamed over", [](const std::filesystem::path& d) {
         WriteFileBytes(d / "new.tmp", "others");
         std::filesystem::rename(d / "new.tmp", d / "up.zip");
       }, false, "up.zip"},
      {"its mode is changed", [](const std::filesystem::path& d) {
         std::filesystem::permissions(d / "up.zip", std::filesystem::perms::owner_exec, std::filesystem::perm_options::add);
       }, false, "up.zip"},
      {"the exact name appears beside it", [](const std::filesystem::path& d) { WriteFileBytes(d / "UP.ZIP", "new"); },
       true, "UP.ZIP"},
      // The run works in the directory it resolved, wherever another program renames it: the file
      // copied goes from there, and the new directory under the old name is left alone.
      {"its directory is replaced under its name", [](const std::filesystem::path& d) {
         std::filesystem::remove_all(d.parent_path() / "old");
         std::filesystem::rename(d, d.parent_path() / "old");
         std::filesystem::create_directory(d);
         WriteFileBytes(d / "up.zip", "copied");
       }, true, "up.zip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a new directory, so that neither a leftover file nor a changed mode reaches
    // the next one.
    std::filesystem::remove_all(dir.path() / "in");
    std::filesystem::create_directory(dir.path() / "in");
    WriteFileBytes(dir.path() / "in" / "up.zip", "copied");
    // A change time moves in clock ticks: the change below must come in a later tick than the write.
    testing::WaitForANewChangeTime(dir.path() / "in" / "up.zip");
    const std::string path = Path("IN\\UP.ZIP");
    const FileSnapshot snapshot = Snapshot(path);
    c.change(dir.path() / "in");
    bool deleted = false;
    // A changed file is no run error: the statement returns false and throws nothing. The result
    // is passed out through the captured variable because RunErrorOf returns only the error
    // number.
    EXPECT_EQ(RunErrorOf([&] { deleted = DeleteCopiedFile(files, path, snapshot); }), 0);
    EXPECT_EQ(deleted, c.deleted);
    EXPECT_EQ(testing::NamesIn(dir.path() / "in"), c.kept ? std::vector<std::string>{c.kept} : std::vector<std::string>{});
    // Only the case that replaces the directory makes "old". The copied file must have gone from
    // there, while the new directory's up.zip, with the same name and bytes, is still in place.
    if (std::filesystem::exists(dir.path() / "old")) {
      EXPECT_TRUE(testing::NamesIn(dir.path() / "old").empty());
    }
  }
}

}  // namespace
}  // namespace kovalix
