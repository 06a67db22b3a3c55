// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The decisions of a run that need no window: sizes and font size, which entries
// qualify, the backup path and the caption text.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>

#include "BatchRules.h"
#include "CaptionText.h"
#include "SysUtils.h"

namespace {

// --- sizes and font size ---------------------------------------------------------

struct TSizeCase {
  const char* Name;
  // The rows below fill these fields by position: a new field in the middle shifts the later
  // values of each row, and Expected itself reads as width, height, font size.
  TSizeChoice Choice;
  // The edit texts as typed, not numbers, so a row can hold a sign, a leading blank or no number
  // at all.
  const char* Width;
  const char* Height;
  bool ResizeOn;
  // Left empty in a row that has an Error, where it is not compared.
  TRunSizes Expected;
  const char* Error = nullptr;  // the message when the texts are refused
};

// GoogleTest prints a row through this operator when a test fails; without it the report would
// show the struct's raw bytes.
std::ostream& operator<<(std::ostream& out, const TSizeCase& item) { return out << item.Name; }

class FixRunSizesTest : public ::testing::TestWithParam<TSizeCase> {};

// One body serves two kinds of row: with Error set the call must throw EConvertError with that
// exact message, otherwise it must return the expected sizes. An exception of another type is not
// caught here and fails the test.
TEST_P(FixRunSizesTest, SizesAndFontSizeFollowTheChoice) {
  const TSizeCase& item = GetParam();
  if (item.Error) {
    try {
      FixRunSizes(item.Choice, item.Width, item.Height, item.ResizeOn);
      // Reached only when the call did not throw. FAIL also leaves the test body, so nothing after
      // it runs.
      FAIL() << "accepted";
    } catch (const EConvertError& e) {
      // The whole message is compared. It quotes the refused text, which shows whether the width
      // or the height was read first.
      EXPECT_EQ(e.Message(), item.Error);
    }
    // Without this return the row would go on to the call below, which throws for the same texts,
    // this time uncaught.
    return;
  }
  const TRunSizes sizes = FixRunSizes(item.Choice, item.Width, item.Height, item.ResizeOn);
  EXPECT_EQ(sizes.Width, item.Expected.Width);
  EXPECT_EQ(sizes.Height, item.Expected.Height);
  EXPECT_EQ(sizes.FontSize, item.Expected.FontSize);
}

// The font size follows the choice only while resizing is on: Medium gives 14, Custom gives 18
// even for 300 x 200, and None gives 0. In the hexadecimal row "$280" is 2 * 256 + 8 * 16 = 640.
// The names at the start of the rows become parts of test names, so they must be unique and made
// of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Run, FixRunSizesTest,
    ::testing::Values(
        TSizeCase{"Small", TSizeChoice::Small, "", "", true, {640, 480, 12}},
        TSizeCase{"Medium", TSizeChoice::Medium, "", "", true, {800, 600, 14}},
        TSizeCase{"Large", TSizeChoice::Large, "", "", true, {1024, 768, 18}},
        TSizeCase{"Custom", TSizeChoice::Custom, "300", "200", true, {300, 200, 18}},
        TSizeCase{"NoneSelected", TSizeChoice::None, "", "", true, {0, 0, 0}},
        // With resizing off the caption is 18 points whatever the size.
        TSizeCase{"SmallResizeOff", TSizeChoice::Small, "", "", false, {640, 480, 18}},
        TSizeCase{"LargeResizeOff", TSizeChoice::Large, "", "", false, {1024, 768, 18}},
        TSizeCase{"NoneResizeOff", TSizeChoice::None, "", "", false, {0, 0, 18}},
        // Preset sizes never read the custom texts.
        TSizeCase{"PresetIgnoresBadCustomTexts", TSizeChoice::Medium, "abc", "", true, {800, 600, 14}},
        // The custom texts are read as whole numbers (the syntax is StrToInt's, tested
        // with it); what is read is passed on unchecked, width first, also with
        // resizing off.
        TSizeCase{"DollarHex", TSizeChoice::Custom, "$280", " 480", true, {640, 480, 18}},
        TSizeCase{"SignsPassedOn", TSizeChoice::Custom, "-5", "+0", true, {-5, 0, 18}},
        TSizeCase{"CustomWithResizeOff", TSizeChoice::Custom, "10", "20", false, {10, 20, 18}},
        TSizeCase{"WidthBeforeHeight", TSizeChoice::Custom, "w", "h", true, {}, "'w' is not a valid integer value"},
        TSizeCase{"BadHeight", TSizeChoice::Custom, "640", "4.5", true, {}, "'4.5' is not a valid integer value"},
        TSizeCase{"CustomEmptyWithResizeOff", TSizeChoice::Custom, "", "", false, {},
                  "'' is not a valid integer value"}),
    [](const auto& info) { return std::string(info.param.Name); });

// --- entries and backups -------------------------------------------------------

struct TSuffixCase {
  const char* Path;
  bool Jpeg;
};

// The quotes make an empty path or a blank at the end visible in a failure report.
std::ostream& operator<<(std::ostream& out, const TSuffixCase& item) { return out << '"' << item.Path << '"'; }

class JpegSuffixTest : public ::testing::TestWithParam<TSuffixCase> {};

// The last four characters, ASCII letters lower-cased, are ".jpg" or "jpeg".
TEST_P(JpegSuffixTest, LastFourCharactersDecide) { EXPECT_EQ(HasJpegSuffix(GetParam().Path), GetParam().Jpeg); }

// "jpeg" needs no dot before it, so "nodotjpeg" passes, while "a_jpg" fails because "jpg" does
// need one. "jpeg" is exactly four characters long and passes; "jpg" and the empty path are
// shorter and must give false. Paths hold characters a test name may not, so no name function is
// given and the tests are numbered by position: a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(Run, JpegSuffixTest,
                         ::testing::Values(TSuffixCase{"a.jpg", true}, TSuffixCase{"PHOTO.JPG", true},
                                           TSuffixCase{"holiday.Jpeg", true}, TSuffixCase{"/x/y.jPeG", true},
                                           TSuffixCase{"nodotjpeg", true}, TSuffixCase{".jpg", true},
                                           TSuffixCase{"jpeg", true}, TSuffixCase{"picture.jpe", false},
                                           TSuffixCase{"a.jpg.txt", false}, TSuffixCase{"a.jpg ", false},
                                           TSuffixCase{"jpg", false}, TSuffixCase{"", false},
                                           TSuffixCase{"a.png", false}, TSuffixCase{"a_jpg", false},
                                           // Only ASCII letters fold: a dotless capital I is no "i".
                                           TSuffixCase{"a.J\xc4\xb0G", false}));

struct TBackupCase {
  const char* Path;
  const char* Backup;
};

std::ostream& operator<<(std::ostream& out, const TBackupCase& item) { return out << '"' << item.Path << '"'; }

class BackupPathTest : public ::testing::TestWithParam<TBackupCase> {};

TEST_P(BackupPathTest, OrigGoesBeforeTheNameInTheSameFolder) {
  EXPECT_EQ(BackupPath(GetParam().Path), GetParam().Backup);
}

// The prefix goes after the last slash, so a dot in a folder's name plays no part, and a bare name
// gets no "./" added. A name that already starts with "orig-" gets the prefix again, so a backup
// listed as a picture never has itself as its backup.
INSTANTIATE_TEST_SUITE_P(Run, BackupPathTest,
                         ::testing::Values(TBackupCase{"/photos/a.JPG", "/photos/orig-a.JPG"},
                                           TBackupCase{"a.jpg", "orig-a.jpg"},
                                           TBackupCase{"sub/dir/b.jpeg", "sub/dir/orig-b.jpeg"},
                                           TBackupCase{"/a.jpg", "/orig-a.jpg"},
                                           TBackupCase{"/x.y/orig-c.jpg", "/x.y/orig-orig-c.jpg"},
                                           TBackupCase{"./caf\xc3\xa9.jpg", "./orig-caf\xc3\xa9.jpg"}));

// The wording is the same for one picture as for none or many; there is no separate singular.
TEST(CountTextTest, CountFollowedByImagesReady) {
  EXPECT_EQ(CountText(0), "0 image(s) ready.");
  EXPECT_EQ(CountText(1), "1 image(s) ready.");
  EXPECT_EQ(CountText(12), "12 image(s) ready.");
}

// --- caption text ----------------------------------------------------------------

constexpr TDate July5{2024, 7, 5};

struct TPatternCase {
  const char* Pattern;
  // The date is passed in by the row, so the results do not depend on the day the tests run.
  TDate Today;
  const char* Expanded;
};

std::ostream& operator<<(std::ostream& out, const TPatternCase& item) { return out << '"' << item.Pattern << '"'; }

class ExpandDatePatternTest : public ::testing::TestWithParam<TPatternCase> {};

TEST_P(ExpandDatePatternTest, TokensAreReplacedInOrderWithoutRescanning) {
  EXPECT_EQ(ExpandDatePattern(GetParam().Pattern, GetParam().Today), GetParam().Expanded);
}

// Pairs are taken from the left: in "MMM" the first two letters become 7 and the third stays,
// giving "7M", and "YYYY" is "YY" twice, hence 2024 two times. Case counts, and a token inside a
// word is replaced too. In the last row the blank after \xa9 also ends the hex escape; a "D" right
// behind it would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Caption, ExpandDatePatternTest,
    ::testing::Values(TPatternCase{"MM/DD/YY", July5, "7/5/2024"}, TPatternCase{"DD.MM.yyyy", July5, "5.7.2024"},
                      TPatternCase{"YYYY", July5, "20242024"}, TPatternCase{"MMM DD", July5, "7M 5"},
                      TPatternCase{"mm/dd/yy", July5, "mm/dd/yy"}, TPatternCase{"Taken ADD", July5, "Taken A5"},
                      TPatternCase{"", July5, ""}, TPatternCase{"MM/DD/YY", {2024, 12, 25}, "12/25/2024"},
                      // Single letters are no tokens.
                      TPatternCase{"M D Y y", July5, "M D Y y"},
                      // "yyyy" pads to four digits; "YY" never does.
                      TPatternCase{"yyyy|YY", {987, 1, 2}, "0987|987"},
                      // "MMMM" is two months; "DDD" one day and a "D".
                      TPatternCase{"MMMM DDD", July5, "77 5D"},
                      // Letters on both sides of a replaced token never join into one.
                      TPatternCase{"DMMD YMMY", July5, "D7D Y7Y"},
                      TPatternCase{"caf\xc3\xa9 DD", July5, "caf\xc3\xa9 5"}));

struct TJoinCase {
  const char* Name;
  bool DateOn;
  // Pattern and Caption are filled in some rows whose switch is off, to show that the text is then
  // ignored.
  const char* Pattern;
  bool CaptionOn;
  const char* Caption;
  const char* Expected;
};

std::ostream& operator<<(std::ostream& out, const TJoinCase& item) { return out << item.Name; }

class BuildCaptionTextTest : public ::testing::TestWithParam<TJoinCase> {};

// The date is July5 for each row, so "MM/DD/YY" comes out as 7/5/2024.
TEST_P(BuildCaptionTextTest, DateThenBlankAndCaptionTrimmed) {
  const TJoinCase& item = GetParam();
  EXPECT_EQ(BuildCaptionText(item.DateOn, item.Pattern, item.CaptionOn, item.Caption, July5), item.Expected);
}

// Trimming applies to the joined text: a date with an empty caption does not keep the joining
// blank, and an empty pattern leaves none in front of "Holiday". Only the ends are cut, so the tab
// between x and y stays. The rows with high bytes guard against comparing plain char with a blank:
// where char is signed, bytes from 128 up are negative and would be cut off as control characters.
INSTANTIATE_TEST_SUITE_P(
    Caption, BuildCaptionTextTest,
    ::testing::Values(TJoinCase{"DateOnly", true, "MM/DD/YY", false, "ignored", "7/5/2024"},
                      TJoinCase{"DateAndCaption", true, "MM/DD/YY", true, "Holiday", "7/5/2024 Holiday"},
                      TJoinCase{"DateAndEmptyCaption", true, "MM/DD/YY", true, "", "7/5/2024"},
                      TJoinCase{"EmptyPatternPaddedCaption", true, "", true, "  Holiday  ", "Holiday"},
                      TJoinCase{"CaptionOnlyPadded", false, "MM/DD/YY", true, "  Holiday  ", "Holiday"},
                      TJoinCase{"InnerBlanksStay", false, "", true, "Two  words", "Two  words"},
                      TJoinCase{"NeitherOn", false, "MM/DD/YY", false, "Holiday", ""},
                      TJoinCase{"BlankPattern", true, "   ", false, "", ""},
                      // Control characters at the ends go; bytes from 128 up stay.
                      TJoinCase{"ControlCharactersTrimmed", false, "", true, "\t\x01 x\ty \r\n", "x\ty"},
                      TJoinCase{"HighBytesStay", false, "", true, "\xc3\xa9t\xc3\xa9", "\xc3\xa9t\xc3\xa9"},
                      TJoinCase{"DeleteCharacterStays", false, "", true, "\x7f", "\x7f"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
