// The presence survey on real directories: the mark of each entry by where its file lies, and a
// name field that would lead out of the directory counted as absent.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "driver/import_run.h"
#include "driver/presence_survey.h"
#include "platform/host/services.h"
#include "tests/support/test_support.h"

namespace kovalix {
namespace {

using testing::TempDir;

struct SurveyCase {
  const char* nameField;
  const char* hostName;
  bool inInputDir;
  bool inOutputDir;
  EntryMark mark;
};

// Host names are lower case; the listing's name fields are upper case and padded to 12.
constexpr SurveyCase kSurveyCases[] = {
    {"NEITHER.ZIP ", "neither.zip", false, false, EntryMark::Unplaced},
    {"INPUT.ZIP   ", "input.zip", true, false, EntryMark::InInputDir},
    {"OUTPUT.ZIP  ", "output.zip", false, true, EntryMark::InOutputDir},
    {"BOTH.ZIP    ", "both.zip", true, true, EntryMark::InOutputDir},
    {"WILD?.ZIP   ", "wild1.zip", true, false, EntryMark::InInputDir},
};

class PresenceSurvey : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directory(dir_ / "in");
    std::filesystem::create_directory(dir_ / "out");
    run_.arguments.INPUTDIR = dir_ / "in";
    run_.arguments.OUTPUTDIR = dir_ / "out";
  }

  void AddEntry(const std::string& nameField) {
    run_.entries.rows.push_back(ListingEntry{nameField, "A DESCRIPTION", EntryMark::Unplaced});
  }

  TempDir dir_;
  HostDosServices host_;
  ImportRun run_{host_.Services()};
};

TEST_F(PresenceSurvey, MarksEachEntryByWhereItsFileLies) {
  for (const auto& c : kSurveyCases) {
    AddEntry(c.nameField);
    if (c.inInputDir) testing::WriteFileBytes(dir_ / (std::string("in/") + c.hostName), "x");
    if (c.inOutputDir) testing::WriteFileBytes(dir_ / (std::string("out/") + c.hostName), "x");
  }
  SurveyPresence(run_);
  for (std::size_t row = 0; row < std::size(kSurveyCases); ++row) {
    SCOPED_TRACE(kSurveyCases[row].nameField);
    EXPECT_EQ(run_.entries.rows[row].mark, kSurveyCases[row].mark);
  }
}

TEST_F(PresenceSurvey, DirectoryTextEndingInABackslashStillFinds) {
  run_.arguments.INPUTDIR += "\\";
  testing::WriteFileBytes(dir_ / "in/input.zip", "x");
  AddEntry("INPUT.ZIP   ");
  SurveyPresence(run_);
  EXPECT_EQ(run_.entries.rows[0].mark, EntryMark::InInputDir);
}

// A name field that would reach outside INPUTDIR or OUTPUTDIR counts as absent, even where the
// file it names exists.
TEST_F(PresenceSurvey, NameFieldWithASeparatorIsAbsent) {
  std::filesystem::create_directory(dir_ / "in/sub");
  testing::WriteFileBytes(dir_ / "in/sub/inner.zip", "x");
  testing::WriteFileBytes(dir_ / "outside.z", "x");
  for (const char* nameField : {"SUB\\INNER.ZIP", "SUB/INNER.ZIP", "..\\OUTSIDE.Z", "../OUTSIDE.Z", "C:OUTSIDE.Z"}) {
    AddEntry(nameField);
  }
  SurveyPresence(run_);
  for (const auto& entry : run_.entries.rows) {
    SCOPED_TRACE(entry.nameField);
    EXPECT_EQ(entry.mark, EntryMark::Unplaced);
  }
}

// A directory that cannot be searched leaves the marks as they are.
TEST_F(PresenceSurvey, MissingDirectoryLeavesMarksAsTheyAre) {
  testing::WriteFileBytes(dir_ / "in/input.zip", "x");
  run_.arguments.OUTPUTDIR = dir_ / "nosuch";
  AddEntry("INPUT.ZIP   ");
  SurveyPresence(run_);
  EXPECT_EQ(run_.entries.rows[0].mark, EntryMark::InInputDir);
}

}  // namespace
}  // namespace kovalix
