// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// An embedded colour profile is the one piece of metadata that both operations keep,
// byte for byte, so that colours look as they did.

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "Picture.h"

using namespace imagingtest;

namespace {

// Longer than one APP2 segment holds, so it travels in two chunks; the header names the
// colour space of the data it describes.
TBytes LargeProfile(const char (&space)[5]) {
  TBytes profile(70000);
  uint32_t state = 7;
  for (unsigned char& byte : profile) {
    state = state * 1664525u + 1013904223u;
    byte = static_cast<unsigned char>(state >> 24);
  }
  std::copy(space, space + 4, profile.begin() + 16);
  const char signature[] = "acsp";
  std::copy(signature, signature + 4, profile.begin() + 36);
  return profile;
}

struct TProfileCase {
  std::string Name;
  TFixtureOptions Options;
  bool Grey = false;  // a greyscale profile, which an RGB output cannot carry
};

std::ostream& operator<<(std::ostream& out, const TProfileCase& c) { return out << c.Name; }

class ColourProfile : public ::testing::TestWithParam<TProfileCase> {};

TEST_P(ColourProfile, SurvivesResizeThenCaptionAndCaptionAlone) {
  TFixtureOptions options = GetParam().Options;
  options.ICCProfile = LargeProfile(GetParam().Grey ? "GRAY" : "RGB ");
  const TBytes expected = GetParam().Grey ? TBytes() : options.ICCProfile;
  TTempFolder folder;
  const TBytes source = EncodeFixture(120, 90, options);
  ASSERT_EQ(ICCProfileOf(source), options.ICCProfile);
  WriteAll(folder / "both.jpg", source);
  WriteAll(folder / "caption.jpg", source);

  TPictureHolder image1(105, 33);
  ResizeImage(image1, folder / "both.jpg", 64, 48);
  EXPECT_EQ(ICCProfileOf(ReadAll(folder / "both.jpg")), expected) << "after resizing";
  AddCaption(folder / "both.jpg", "12/31/99", 12);
  EXPECT_EQ(ICCProfileOf(ReadAll(folder / "both.jpg")), expected) << "after resizing and the caption";
  AddCaption(folder / "caption.jpg", "12/31/99", 18);
  EXPECT_EQ(ICCProfileOf(ReadAll(folder / "caption.jpg")), expected) << "after the caption alone";
  EXPECT_EQ(FindSegment(Segments(ReadAll(folder / "both.jpg")), 0xE1), nullptr) << "EXIF still dropped";
}

TFixtureOptions WithExif(TFixtureOptions options) {
  options.Exif = true;
  return options;
}


TFixtureOptions QuarterTurned() {
  TFixtureOptions options;
  options.ExifPayload = OrientationExif(6);
  return options;
}

INSTANTIATE_TEST_SUITE_P(Sources, ColourProfile,
                         ::testing::Values(TProfileCase{"Baseline", WithExif({})},
                                           TProfileCase{"Progressive", Progressive()},
                                           TProfileCase{"GreyscaleWithRGBProfile", Greyscale()},
                                           TProfileCase{"GreyscaleProfileDropped", Greyscale(), true},
                                           TProfileCase{"QuarterTurned", QuarterTurned()}),
                         [](const auto& info) { return info.param.Name; });

TEST(ColourProfile, NoneInNoneOut) {
  TTempFolder folder;
  WriteAll(folder / "p.jpg", EncodeFixture(64, 48));
  TPictureHolder image1(105, 33);
  ResizeImage(image1, folder / "p.jpg", 32, 24);
  AddCaption(folder / "p.jpg", "x", 12);
  EXPECT_EQ(FindSegment(Segments(ReadAll(folder / "p.jpg")), 0xE2), nullptr);
}

}  // namespace
