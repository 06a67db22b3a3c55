// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The per-file step and the options it runs with: the settings read as the window reads
// them, the plan fixed once per run (sizes, font size, caption), and the step's parts,
// order and failures.

#include <gtest/gtest.h>

#include <ostream>

#include "FileStep.h"
#include "ImageOps.h"
#include "IniFiles.h"
#include "Picture.h"
#include "SysUtils.h"
#include "Pictures.h"
#include "TestFiles.h"

namespace {

// --- the settings ----------------------------------------------------------------

struct TSettingsCase {
  const char* Name;
  const char* File;  // null: no file
  // Compared as a whole, so a row also checks the options that its file does not mention.
  TRunOptions Expected;
};

std::ostream& operator<<(std::ostream& out, const TSettingsCase& item) { return out << item.Name; }

class ReadRunOptionsTest : public ::testing::TestWithParam<TSettingsCase> {};

TEST_P(ReadRunOptionsTest, OptionsAreWhatTheWindowWouldShow) {
  TTempFolder folder;
  // A null File writes nothing, so the reader meets a path without a file and must return the
  // default options.
  if (GetParam().File) WriteText(folder / "quorvel.ini", GetParam().File);
  EXPECT_EQ(ReadRunOptions(TIniFile(folder / "quorvel.ini")), GetParam().Expected);
}

// The values go to TRunOptions by position. Swapping two of the same type, such as width and
// height, would still compile and quietly change what the rows mean.
TRunOptions Options(bool date, const char* pattern, bool caption, const char* text, bool resize, TSizeChoice size,
                    const char* width, const char* height, bool backup) {
  return TRunOptions{date, pattern, caption, text, resize, size, width, height, backup};
}

// In LastTrueSizeWins, size1 and size3 are both on and the result is Large; the later size4=0 does
// not undo it. In FlagsAsNumbers, "$1" is hexadecimal 1 and "-1" is not zero, so both read as on,
// while "yes" is no number and reads as off. Custom sizes stay text here: "abc" is accepted and
// refused later, when the plan is made.
INSTANTIATE_TEST_SUITE_P(
    Settings, ReadRunOptionsTest,
    ::testing::Values(
        TSettingsCase{"NoFile", nullptr, {}},
        TSettingsCase{"AllTwelveKeys",
                      "[Options]\ndatecaption=1\ndatecaption_text=DD.MM.yyyy\ncaption=1\ncaption_text=Holiday\n"
                      "resizeimage=1\nsize1=0\nsize2=1\nsize3=0\nsize4=0\nsize_w=1600\nsize_h=1200\nbackupimage=1\n",
                      Options(true, "DD.MM.yyyy", true, "Holiday", true, TSizeChoice::Medium, "1600", "1200", true)},
        // The size buttons are exclusive: the last key that reads true wins.
        TSettingsCase{"LastTrueSizeWins", "[Options]\nsize1=1\nsize3=1\nsize4=0\n",
                      Options(false, "", false, "", false, TSizeChoice::Large, "", "", false)},
        TSettingsCase{"NoSizeTrue", "[Options]\nsize1=0\nresizeimage=1\n",
                      Options(false, "", false, "", true, TSizeChoice::None, "", "", false)},
        // Flags are numbers in the window's syntax: anything else reads off.
        TSettingsCase{"FlagsAsNumbers", "[Options]\ndatecaption=$1\ncaption=yes\nbackupimage=-1\n",
                      Options(true, "", false, "", false, TSizeChoice::None, "", "", true)},
        TSettingsCase{"NamesIgnoreCaseTextsKeepInnerBlanks",
                      "[OPTIONS]\r\nCaption_Text =  two  words \r\nSIZE4=1\r\nsize_w=abc\r\n",
                      Options(false, "", false, "two  words", false, TSizeChoice::Custom, "abc", "", false)}),
    [](const auto& info) { return std::string(info.param.Name); });

// What the window saves reads back as the same options, whichever size is chosen.
TEST(WriteRunOptionsTest, SavedOptionsReadBackTheSame) {
  for (const TSizeChoice size :
       {TSizeChoice::None, TSizeChoice::Small, TSizeChoice::Medium, TSizeChoice::Large, TSizeChoice::Custom}) {
    // A new folder for each size keeps the keys saved for one size from being read back for the
    // next.
    TTempFolder folder;
    // The caption is off but its text must still be saved, and "$140" must come back as typed, not
    // as 320.
    const TRunOptions options = Options(true, "DD.MM.yyyy", false, "two  words", true, size, "$140", "abc", true);
    TIniFile ini(folder / "quorvel.ini");
    WriteRunOptions(ini, options);
    // The check below opens the file afresh, so the options have to be on disk by then.
    ini.UpdateFile();
    EXPECT_EQ(ReadRunOptions(TIniFile(folder / "quorvel.ini")), options) << static_cast<int>(size);
  }
}

// --- the plan of a run -------------------------------------------------------------

struct TPlanCase {
  const char* Name;
  TRunOptions Options;
  TRunSizes Sizes;
  const char* Caption;
  bool Stamp;
};

std::ostream& operator<<(std::ostream& out, const TPlanCase& item) { return out << item.Name; }

class FixRunPlanTest : public ::testing::TestWithParam<TPlanCase> {};

// A fixed date keeps the expected captions independent of the day of the test. Its one-digit day
// and month show that neither is padded: "DD.MM.yyyy" gives 5.7.2024.
constexpr TDate July5{2024, 7, 5};

// The font size follows the size, and is 18 points with resizing off.
TEST_P(FixRunPlanTest, SizesFontSizeAndCaptionAreFixedOnce) {
  const TRunPlan plan = FixRunPlan(GetParam().Options, July5);
  EXPECT_EQ(plan.Sizes.Width, GetParam().Sizes.Width);
  EXPECT_EQ(plan.Sizes.Height, GetParam().Sizes.Height);
  EXPECT_EQ(plan.Sizes.FontSize, GetParam().Sizes.FontSize);
  EXPECT_EQ(plan.Caption, GetParam().Caption);
  EXPECT_EQ(plan.Stamp, GetParam().Stamp);
  // These two options pass into the plan unchanged, so they are compared with the input and need
  // no expected value in the row.
  EXPECT_EQ(plan.Resize, GetParam().Options.Resize);
  EXPECT_EQ(plan.Backup, GetParam().Options.Backup);
}

// In Custom, "$140" is hexadecimal, 1 * 256 + 4 * 16 = 320, and the blank before 200 is accepted;
// the date comes before the text with one blank between them. SmallWithResizeOff keeps 640 x 480
// but gets 18 points instead of 12. In NoCaption the pattern and the text are filled in, yet with
// both flags off the caption is empty and Stamp is false.
INSTANTIATE_TEST_SUITE_P(
    Plan, FixRunPlanTest,
    ::testing::Values(
        TPlanCase{"Small", Options(false, "", true, "Hi", true, TSizeChoice::Small, "", "", false), {640, 480, 12}, "Hi",
                  true},
        TPlanCase{"Medium", Options(false, "", true, "Hi", true, TSizeChoice::Medium, "", "", true), {800, 600, 14},
                  "Hi", true},
        TPlanCase{"Large", Options(true, "DD.MM.yyyy", false, "", true, TSizeChoice::Large, "", "", false),
                  {1024, 768, 18}, "5.7.2024", true},
        TPlanCase{"Custom", Options(true, "MM/DD/YY", true, "Trip", true, TSizeChoice::Custom, "$140", " 200", false),
                  {320, 200, 18}, "7/5/2024 Trip", true},
        TPlanCase{"SmallWithResizeOff", Options(false, "", true, "Hi", false, TSizeChoice::Small, "", "", false),
                  {640, 480, 18}, "Hi", true},
        TPlanCase{"NoCaption", Options(false, "DD", false, "x", true, TSizeChoice::Medium, "", "", false),
                  {800, 600, 14}, "", false},
        TPlanCase{"NothingTicked", {}, {0, 0, 18}, "", false}),
    [](const auto& info) { return std::string(info.param.Name); });

struct TBadSizeCase {
  const char* Name;
  const char* Width;
  const char* Height;
  bool Resize;
  const char* Message;
};

std::ostream& operator<<(std::ostream& out, const TBadSizeCase& item) { return out << item.Name; }

class BadCustomSizeTest : public ::testing::TestWithParam<TBadSizeCase> {};

// A custom size that is no whole number is refused with the window's message, also
// while resizing is off.
TEST_P(BadCustomSizeTest, RefusedWithTheWindowsMessage) {
  TRunOptions options;
  options.Resize = GetParam().Resize;
  options.Size = TSizeChoice::Custom;
  options.CustomWidth = GetParam().Width;
  options.CustomHeight = GetParam().Height;
  // Caught by hand because the message matters as well as the type. An exception of another type
  // passes this handler, and GoogleTest reports it as a failure.
  try {
    FixRunPlan(options, July5);
    FAIL() << "accepted";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), GetParam().Message);
  }
}

// The message quotes the text at fault. In EmptyHeight the width 800 is valid, so the empty quotes
// come from the height; "8.5" is refused, not rounded.
INSTANTIATE_TEST_SUITE_P(Plan, BadCustomSizeTest,
                         ::testing::Values(TBadSizeCase{"Letters", "abc", "600", true, "'abc' is not a valid integer value"},
                                           TBadSizeCase{"EmptyHeight", "800", "", true, "'' is not a valid integer value"},
                                           TBadSizeCase{"ResizeOff", "", "", false, "'' is not a valid integer value"},
                                           TBadSizeCase{"Fraction", "8.5", "6", true, "'8.5' is not a valid integer value"}),
                         [](const auto& info) { return std::string(info.param.Name); });

// --- the step ----------------------------------------------------------------------

// Counts what the step asks of its caller.
class TRecordingHooks : public TFileStepHooks {
public:
  // Counts before running, so an operation that raises is counted too. The operation must be
  // called here, because the step leaves the actual image work to this hook.
  void RunOperation(const std::function<void()>& operation) override {
    ++Operations;
    operation();
  }
  void Resized() override { ++ResizedCalls; }
  // Both questions get the same answer, so once a test sets Abandoning the step gives up at the
  // first point where it asks.
  bool MayAbandon() const override { return Abandoning; }
  bool Abandon() override { return Abandoning; }

  int Operations = 0;
  int ResizedCalls = 0;
  bool Abandoning = false;
};

class ProcessFileTest : public ::testing::Test {
protected:
  // Each test starts from a newly written picture. MakePicture gives the same pixels for the same
  // size and seed, which lets a test make an equal second picture for comparison.
  void SetUp() override { MakePicture(Picture, 320, 200); }

  // The custom size is exactly half of the 320 x 200 picture on both sides, so the proportions
  // stay the same. It is set even with resizing off, and a custom size gives the caption 18
  // points.
  TRunPlan Plan(bool backup, bool resize, bool stamp) {
    TRunOptions options;
    options.Backup = backup;
    options.Resize = resize;
    options.Size = TSizeChoice::Custom;
    options.CustomWidth = "160";
    options.CustomHeight = "100";
    options.Caption = stamp;
    options.CaptionText = "Hello";
    return FixRunPlan(options, July5);
  }

  TTempFolder Folder;
  // Built from Folder, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  const std::string Picture = Folder / "p.jpg";
  TPictureHolder Probe{0, 0};
  TRecordingHooks Hooks;
};

// The four entries are a file with another extension, a folder named like a picture, a missing
// file and an empty name. The plan asks for every part, so the unchanged list of names also shows
// that no backup was made.
TEST_F(ProcessFileTest, EntriesThatFailTheFileTestAreSkippedUntouched) {
  WriteText(Folder / "notes.txt", "text");
  std::filesystem::create_directory(Folder / "folder.jpg");
  for (const std::string& entry : {Folder / "notes.txt", Folder / "folder.jpg", Folder / "missing.jpg", std::string()}) {
    EXPECT_EQ(ProcessFile(Plan(true, true, true), entry, Probe, Hooks), TFileOutcome::Skipped) << entry;
  }
  EXPECT_EQ(Folder.Names(), (std::set<std::string>{"folder.jpg", "notes.txt", "p.jpg"}));
  EXPECT_EQ(Hooks.Operations, 0);
}

// Backup of the untouched bytes, then the resize, then the caption, each operation
// through the caller.
TEST_F(ProcessFileTest, BackupResizeAndCaptionInThatOrder) {
  const std::string original = ReadText(Picture);
  EXPECT_EQ(ProcessFile(Plan(true, true, true), Picture, Probe, Hooks), TFileOutcome::Done);
  EXPECT_EQ(ReadText(Folder / "orig-p.jpg"), original);
  EXPECT_EQ(StoredSize(Picture), std::make_pair(160, 100));
  // The resize and the caption count; the backup is made without going through RunOperation.
  EXPECT_EQ(Hooks.Operations, 2);
  EXPECT_EQ(Hooks.ResizedCalls, 1);
  EXPECT_EQ(Probe.Width(), 320) << "the probe holds the size it read";

  // The same step by hand gives the same bytes.
  MakePicture(Folder / "q.jpg", 320, 200);
  // A separate probe, so this run by hand cannot alter the one checked above. The size, text and
  // 18 points repeat what Plan sets, and the order matters: a caption drawn before the resize
  // would shrink with the picture.
  TPictureHolder probe(0, 0);
  ResizeImage(probe, Folder / "q.jpg", 160, 100);
  AddCaption(Folder / "q.jpg", "Hello", 18);
  EXPECT_EQ(ReadText(Picture), ReadText(Folder / "q.jpg"));
}

// An accepted picture with nothing to do ends as Done, not as Skipped.
TEST_F(ProcessFileTest, NothingPlannedLeavesThePictureAlone) {
  const std::string original = ReadText(Picture);
  EXPECT_EQ(ProcessFile(Plan(false, false, false), Picture, Probe, Hooks), TFileOutcome::Done);
  EXPECT_EQ(ReadText(Picture), original);
  EXPECT_EQ(Folder.Names(), std::set<std::string>{"p.jpg"});
}

// A backup that cannot be made (a folder stands at its name, which stops root too)
// raises before the picture is touched.
TEST_F(ProcessFileTest, FailedBackupRaisesBeforeThePictureIsTouched) {
  const std::string original = ReadText(Picture);
  std::filesystem::create_directory(Folder / "orig-p.jpg");
  EXPECT_THROW(ProcessFile(Plan(true, true, true), Picture, Probe, Hooks), EFCreateError);
  EXPECT_EQ(ReadText(Picture), original);
  // No operation was even started, so the unchanged bytes are not the result of an undone resize.
  EXPECT_EQ(Hooks.Operations, 0);
}

struct TAbandonCase {
  const char* Name;
  bool Backup, Resize, Stamp;
  int Operations;  // run before the step is abandoned
};

std::ostream& operator<<(std::ostream& out, const TAbandonCase& item) { return out << item.Name; }

// Adds the parameter through WithParamInterface because ProcessFileTest already derives from Test;
// TestWithParam would bring in a second Test base.
class AbandonTest : public ProcessFileTest, public ::testing::WithParamInterface<TAbandonCase> {};

// A step abandoned after its first part leaves the picture with its old bytes, whatever
// that part changed.
TEST_P(AbandonTest, AbandonedFileKeepsItsOldBytes) {
  const std::string original = ReadText(Picture);
  // Must be set before the call, since the step asks its hooks while it runs.
  Hooks.Abandoning = true;
  const TAbandonCase& item = GetParam();
  EXPECT_EQ(ProcessFile(Plan(item.Backup, item.Resize, item.Stamp), Picture, Probe, Hooks), TFileOutcome::Abandoned);
  EXPECT_EQ(ReadText(Picture), original);
  EXPECT_EQ(Hooks.Operations, item.Operations);
  // The backup outlives the abandoned step and holds the same bytes as the picture.
  if (item.Backup) {
    EXPECT_EQ(ReadText(Folder / "orig-p.jpg"), original);
  }
  EXPECT_EQ(Folder.Names().size(), item.Backup ? 2u : 1u) << "no temporary file left";
}

// With a backup the step stops before the resize, so the count is 0. In the other rows one
// operation has already run, and the old bytes must still be there; in AfterTheCaption that was
// the whole of the planned work.
INSTANTIATE_TEST_SUITE_P(Step, AbandonTest,
                         ::testing::Values(TAbandonCase{"AfterTheBackup", true, true, true, 0},
                                           TAbandonCase{"AfterTheResize", false, true, true, 1},
                                           TAbandonCase{"AfterTheCaption", false, false, true, 1}),
                         [](const auto& info) { return std::string(info.param.Name); });

// The name still ends in .jpg, so the entry passes the file test and is backed up; the fault shows
// once the image work reads the data.
TEST_F(ProcessFileTest, FailedOperationRaisesAndLeavesTheFile) {
  WriteText(Picture, "no JPEG data");
  EXPECT_THROW(ProcessFile(Plan(true, true, true), Picture, Probe, Hooks), Exception);
  EXPECT_EQ(ReadText(Picture), "no JPEG data");
  EXPECT_EQ(ReadText(Folder / "orig-p.jpg"), "no JPEG data") << "the backup came first";
}

}  // namespace
