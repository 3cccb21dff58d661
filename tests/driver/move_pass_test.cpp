// The outcome of each entry, the survey's for those it left and the move pass's for those it found:
// the value that the plan, an exit status and a log are made from, beside the console text it
// stands for.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/import_run.h"
#include "driver/listing_load.h"
#include "driver/move_pass.h"
#include "driver/presence_survey.h"
#include "driver/run_error.h"
#include "driver/startup.h"
#include "platform/host/services.h"
#include "tests/support/console_recorder.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::TempDir;
using testing::WriteFileBytes;

class MovePassOutcomes : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
  }

  // Starts, loads and surveys as a run does before its move pass.
  void LoadAndSurvey(const std::string& listing) {
    WriteFileBytes(dir_ / "in/FILES.BBS", listing);
    const std::string dir = dir_.path().string();
    ASSERT_EQ(StartUp(run_, dir + "/in " + dir + "/out " + dir + "/MASTER.DIR 44 004"), StartUpOutcome::ArgumentsTaken);
    console_.log.clear();
    LoadListing(run_);
    SurveyPresence(run_);
  }

  TempDir dir_;
  HostDosServices host_;
  testing::ConsoleRecorder console_{host_.console};
  ImportRun run_{testing::WithConsole(host_.Services(), console_)};
};

TEST_F(MovePassOutcomes, OneOutcomePerEntryTheSurveysFirst) {
  WriteFileBytes(dir_ / "in/moved.zip", "12345");
  WriteFileBytes(dir_ / "in/both.zip", "new");
  WriteFileBytes(dir_ / "out/both.zip", "old");
  WriteFileBytes(dir_ / "in/gone.zip", "x");
  WriteFileBytes(dir_ / "in/link.zip", "x");
  LoadAndSurvey(
      "MOVED.ZIP    one\r\n"
      "ABSENT.ZIP   never there\r\n"
      "IN\\MOVED.ZIP out of INPUTDIR\r\n"
      "BOTH.ZIP     two\r\n"
      "GONE.ZIP     three\r\n"
      "LINK.ZIP     four\r\n");
  // After the survey, one file goes, and a link takes the name another is to be copied to, which no
  // copy writes through.
  std::filesystem::remove(dir_ / "in/gone.zip");
  std::filesystem::create_symlink("elsewhere.zip", dir_ / "out/link.zip");
  MoveListedFiles(run_);

  EXPECT_EQ(console_.log,
            "Moving: MOVED.ZIP   , Errased.\r\n"
            "Moving: BOTH.ZIP    , File Already Existed, Not Errased.\r\n"
            "\aMajor Error, Could Not Find File Listed In FILES.BBS, File Skiped!"
            "[CURSOR 1,1]\aCould Not Copy LINK.ZIP    , File Not Moved!");
  ASSERT_EQ(run_.outcomes.size(), 6u);
  const EntryOutcome& absent = run_.outcomes[0];
  EXPECT_EQ(absent.row, 2u);
  EXPECT_EQ(absent.fate, EntryFate::Left);
  EXPECT_EQ(absent.reason, EntryReason::InNeitherDirectory);
  const EntryOutcome& outside = run_.outcomes[1];
  EXPECT_EQ(outside.row, 3u);
  EXPECT_EQ(outside.fate, EntryFate::Left);
  EXPECT_EQ(outside.reason, EntryReason::NameLeavesDirectory);

  const EntryOutcome& moved = run_.outcomes[2];
  EXPECT_EQ(moved.row, 1u);
  EXPECT_EQ(moved.nameField, "MOVED.ZIP   ");
  EXPECT_EQ(moved.fate, EntryFate::Moved);
  EXPECT_EQ(moved.size, 5u);
  EXPECT_TRUE(moved.recorded);

  const EntryOutcome& both = run_.outcomes[3];
  EXPECT_EQ(both.row, 4u);
  EXPECT_EQ(both.foundIn, EntryMark::InOutputDir);
  EXPECT_EQ(both.fate, EntryFate::CopiedOverExisting);
  EXPECT_EQ(both.size, 3u);
  EXPECT_TRUE(both.recorded);

  EXPECT_EQ(run_.outcomes[4].fate, EntryFate::NotFound);
  EXPECT_FALSE(run_.outcomes[4].recorded);

  const EntryOutcome& link = run_.outcomes[5];
  EXPECT_EQ(link.fate, EntryFate::CopyFailed);
  EXPECT_EQ(link.copyResult, 261);
  EXPECT_FALSE(link.recorded);

  for (const EntryOutcome& outcome : run_.outcomes) {
    SCOPED_TRACE(outcome.nameField);
    EXPECT_EQ(LeavesListing(outcome.fate), run_.entries.rows[outcome.row - 1].mark != EntryMark::Unplaced);
  }
}

// A read-only upload is copied and recorded, then its refused delete ends the run on it, and the
// outcome says why.
TEST_F(MovePassOutcomes, TheEntryARunErrorEndsOnIsRecordedAsTheRunsEnd) {
  WriteFileBytes(dir_ / "in/locked.zip", "abc");
  std::filesystem::permissions(dir_ / "in/locked.zip", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::remove);
  LoadAndSurvey("LOCKED.ZIP   one\r\nLATER.ZIP    two\r\n");
  EXPECT_THROW(MoveListedFiles(run_), RunError);
  ASSERT_EQ(run_.outcomes.size(), 2u);
  EXPECT_EQ(run_.outcomes[0].fate, EntryFate::Left) << "the survey found LATER.ZIP nowhere";
  const EntryOutcome& ended = run_.outcomes.back();
  EXPECT_EQ(ended.fate, EntryFate::RunEnded);
  EXPECT_EQ(ended.reason, EntryReason::SourceReadOnly);
  EXPECT_TRUE(ended.recorded);
  EXPECT_EQ(ended.size, 3u);
}

}  // namespace
}  // namespace kovalix
