// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Caption text from each photo: the fields, their forms, and a photo that lacks them.

#include <gtest/gtest.h>

#include <ostream>

#include "CaptionFields.h"
#include "FileStep.h"
#include "Pictures.h"
#include "TestFiles.h"

namespace {

// Checks the text that captions are built from at three levels: the camera and exposure formatters
// from tables of cases, the expansion of braces on values set by hand, and whole captions for JPEG
// files that the tests write. In the last group a test creates a picture, adds EXIF tags where it
// needs them, turns a caption text into a run plan through the fixture, and passes plan and path
// to CaptionOf. The missing flag reports a known field that the photo could not fill, apart from
// the text itself.
struct TCameraCase {
  const char* Name;
  const char* Make;
  const char* Model;
  const char* Expected;
};

// GoogleTest prints a failing parameter through this operator; without it the message would show
// the raw bytes of the struct.
std::ostream& operator<<(std::ostream& out, const TCameraCase& c) { return out << c.Name; }

class CameraTextTest : public ::testing::TestWithParam<TCameraCase> {};

TEST_P(CameraTextTest, NamesTheMakerOnce) {
  EXPECT_EQ(CameraText(GetParam().Make, GetParam().Model), GetParam().Expected);
}

// The make is left out when the model already opens with its first word, in any letter case:
// "NIKON CORPORATION" with "NIKON Z 6" gives "NIKON Z 6", but "Apple" with "iPhone 12" gives both.
// An empty side adds no blank.
INSTANTIATE_TEST_SUITE_P(
    Cameras, CameraTextTest,
    ::testing::Values(TCameraCase{"ModelStartsWithMake", "Canon", "Canon EOS R5", "Canon EOS R5"},
                      TCameraCase{"MakeOfTwoWords", "NIKON CORPORATION", "NIKON Z 6", "NIKON Z 6"},
                      TCameraCase{"OtherLetterCase", "SONY", "Sony ILCE-7M3", "Sony ILCE-7M3"},
                      TCameraCase{"ModelWithoutMake", "Apple", "iPhone 12", "Apple iPhone 12"},
                      TCameraCase{"MakeOnly", "Fujifilm", "", "Fujifilm"},
                      TCameraCase{"ModelOnly", "", "X100V", "X100V"}, TCameraCase{"Neither", "", "", ""}),
    [](const ::testing::TestParamInfo<TCameraCase>& info) { return std::string(info.param.Name); });

struct TExposureCase {
  const char* Name;
  // Zero means the photo has no such value, and its part is left out together with its blank.
  double Seconds, FNumber;
  long Iso;
  const char* Expected;
};

std::ostream& operator<<(std::ostream& out, const TExposureCase& c) { return out << c.Name; }

class ExposureTextTest : public ::testing::TestWithParam<TExposureCase> {};

TEST_P(ExposureTextTest, ReadsAsOnACamera) {
  const TExposureCase& c = GetParam();
  EXPECT_EQ(ExposureText(c.Seconds, c.FNumber, c.Iso), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(
    Exposures, ExposureTextTest,
    ::testing::Values(TExposureCase{"All", 1.0 / 250, 2.8, 100, "1/250 s f/2.8 ISO 100"},
                      TExposureCase{"WholeFNumber", 1.0 / 60, 8, 3200, "1/60 s f/8 ISO 3200"},
                      TExposureCase{"LongExposure", 2.5, 11, 0, "2.5 s f/11"},
                      TExposureCase{"TenthsOfASecond", 0.3, 0, 0, "0.3 s"},
                      TExposureCase{"IsoOnly", 0, 0, 400, "ISO 400"}, TExposureCase{"Nothing", 0, 0, 0, ""}),
    [](const ::testing::TestParamInfo<TExposureCase>& info) { return std::string(info.param.Name); });

// A doubled brace stands for one literal brace, so "{{name}}" becomes "{name}" and is not
// expanded. An unknown field such as {other} stays as typed and does not count as missing.
TEST(ExpandCaptionFieldsTest, BracesAndUnknownFieldsStay) {
  TFieldValues values;
  values.Name = "IMG_0001";
  bool missing = false;
  EXPECT_EQ(ExpandCaptionFields("{{name}} {name} {other} }}", values, missing), "{name} IMG_0001 {other} }");
  EXPECT_FALSE(missing);
}

// The fields of a photo with the EXIF tags, and of one without them.
class CaptionOfFieldsTest : public ::testing::Test {
protected:
  TRunPlan Plan(const std::string& caption) {
    TRunOptions options;
    options.Caption = true;
    options.CaptionText = caption;
    options.DatePattern = "DD.MM.yyyy";
    // The run's date differs from the dates in the tags below, so a caption that took the wrong
    // one would fail.
    TRunPlan plan = FixRunPlan(options, TDate{2026, 1, 2}, 96);
    plan.Batch.CaptionFields = true;
    return plan;
  }
  TTempFolder Folder;
};

TEST_F(CaptionOfFieldsTest, ExpandsTheTagsThePhotoHas) {
  // The inner dot and the blank belong to the name: {name} drops just the final ".jpg".
  const std::string path = Folder / "Trip.day 1.jpg";
  WriteAll(path, EncodeFixture(32, 24));
  WriteMetadata(path, {{{"Exif.Image.Make", "Canon"},
                        {"Exif.Image.Model", "Canon EOS R5"},
                        {"Exif.Photo.DateTimeOriginal", "2024:07:14 10:11:12"},
                        {"Exif.Photo.ExposureTime", "1/250"},
                        {"Exif.Photo.FNumber", "28/10"},
                        {"Exif.Photo.ISOSpeedRatings", "100"}},
                       {},
                       {}});
  // Starts as the opposite of the expected answer, so the test also fails if CaptionOf leaves the
  // flag unwritten.
  bool missing = true;
  EXPECT_EQ(CaptionOf(Plan("{name}: {camera}, {taken}, {exposure}"), path, &missing),
            "Trip.day 1: Canon EOS R5, 14.7.2024, 1/250 s f/2.8 ISO 100");
  EXPECT_FALSE(missing);
}

// With no date pattern set, the date taken reads as the window's first pattern shows it.
TEST_F(CaptionOfFieldsTest, TakenWithoutAPatternReadsAsTheWindows) {
  const std::string path = Folder / "p.jpg";
  WriteAll(path, EncodeFixture(32, 24));
  WriteMetadata(path, {{{"Exif.Photo.DateTimeOriginal", "2008:10:22 16:28:39"}}, {}, {}});
  TRunPlan plan = Plan("{taken}");
  // The pattern is cleared in the finished plan, which is where CaptionOf takes it from for each
  // photo.
  plan.CaptionParts.DatePattern.clear();
  EXPECT_EQ(CaptionOf(plan, path), "10/22/2008");
}

// The text around an empty field stays, here the brackets, and the flag turns true although {name}
// could be filled.
TEST_F(CaptionOfFieldsTest, LeavesMissingFieldsEmpty) {
  const std::string path = Folder / "plain.jpg";
  WriteAll(path, EncodeFixture(32, 24));
  bool missing = false;
  EXPECT_EQ(CaptionOf(Plan("{name} [{camera}] [{taken}] [{exposure}]"), path, &missing), "plain [] [] []");
  EXPECT_TRUE(missing);
}

TEST_F(CaptionOfFieldsTest, StaysLiteralWithoutTheOption) {
  const std::string path = Folder / "plain.jpg";
  WriteAll(path, EncodeFixture(32, 24));
  TRunPlan plan = Plan("{name}");
  plan.Batch.CaptionFields = false;
  EXPECT_EQ(CaptionOf(plan, path), "{name}");
}

}  // namespace
