// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The readers of other formats: each picture as shown, transparency on white, deep
// samples rounded, the profile carried or made, the first of several pictures; every
// damaged or cut file refused with its name.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "ColourProfiles.h"
#include "ForeignFixtures.h"
#include "ForeignPicture.h"
#include "Metadata.h"
#include "Pictures.h"
#include "SysUtils.h"

namespace {

struct TReadCase {
  std::string Name;
  std::function<TBytes()> Make;
  TPictureFormat Format;
  int Width, Height;  // as shown
  int Images = 1;
  int Tolerance = 0;  // per channel at each quadrant's centre; 0 for lossless files
  // The colour each quadrant reads as; the quadrants' own, bottom right white where
  // transparent, by default.
  std::function<TRGB(int)> Expected = QuadrantColour;
  std::function<void(const std::vector<unsigned char>&)> CheckProfile = [](const std::vector<unsigned char>& p) {
    EXPECT_TRUE(p.empty()) << p.size() << " bytes";
  };
};

std::ostream& operator<<(std::ostream& out, const TReadCase& c) { return out << c.Name; }

TRGB Transparent(int quadrant) { return quadrant == 3 ? RGBWhite : QuadrantColour(quadrant); }
// 16-bit samples half-way above an 8-bit value (v * 257 + 200) round up: 0 reads as 1.
TRGB Rounded16(int quadrant) {
  const TRGB c = QuadrantColour(quadrant);
  auto up = [](uint8_t v) { return static_cast<uint8_t>(v == 0 ? 1 : v); };
  return {up(c.R), up(c.G), up(c.B)};
}

THeifFixture Heif(std::function<void(THeifFixture&)> change) {
  THeifFixture f;
  change(f);
  return f;
}

std::vector<TReadCase> ReadCases() {
  const TBytes profile = FakeRGBProfile(7);
  std::vector<TReadCase> cases = {
      {"HeifPlain", [] { return MakeHeif({}); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifMirrored", [] { return MakeHeif(Heif([](auto& f) { f.Orientation = 2; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifHalfTurn", [] { return MakeHeif(Heif([](auto& f) { f.Orientation = 3; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifQuarterTurn", [] { return MakeHeif(Heif([](auto& f) { f.Orientation = 6; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifTransposed", [] { return MakeHeif(Heif([](auto& f) { f.Orientation = 5; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifQuarterBack", [] { return MakeHeif(Heif([](auto& f) { f.Orientation = 8; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"HeifAlpha", [] { return MakeHeif(Heif([](auto& f) { f.Alpha = true; })); }, TPictureFormat::HEIF, 48, 32, 1, 24, Transparent},
      {"Heif10Bit", [] { return MakeHeif(Heif([](auto& f) { f.BitDepth = 10; })); }, TPictureFormat::HEIF, 48, 32, 1, 24},
      {"Heif10BitAlphaTurned", [] { return MakeHeif(Heif([](auto& f) { f.BitDepth = 10, f.Alpha = true, f.Orientation = 6; })); },
       TPictureFormat::HEIF, 48, 32, 1, 24, Transparent},
      {"HeifBurst", [] { return MakeHeif(Heif([](auto& f) { f.Images = 3; })); }, TPictureFormat::HEIF, 48, 32, 3, 24},
      {"AvifPlain", [] { return MakeHeif(Heif([](auto& f) { f.Avif = true; })); }, TPictureFormat::AVIF, 48, 32, 1, 24},
      {"AvifTurnedAlpha", [] { return MakeHeif(Heif([](auto& f) { f.Avif = true, f.Orientation = 8, f.Alpha = true; })); },
       TPictureFormat::AVIF, 48, 32, 1, 24, Transparent},
      {"WebPStill", [] { return MakeWebP(40, 30, false); }, TPictureFormat::WebP, 40, 30},
      {"WebPAlpha", [] { return MakeWebP(40, 30, true); }, TPictureFormat::WebP, 40, 30, 1, 0, Transparent},
      {"WebPAnimation", [] { return MakeWebP(40, 30, false, 2); }, TPictureFormat::WebP, 40, 30, 2},
      {"PNGRGB", [] { return MakePNG(36, 20, TPNGKind::RGB); }, TPictureFormat::PNG, 36, 20},
      {"PNGAlpha", [] { return MakePNG(36, 20, TPNGKind::RGBA); }, TPictureFormat::PNG, 36, 20, 1, 0, Transparent},
      {"PNGPaletteTransparent", [] { return MakePNG(36, 20, TPNGKind::Palette); }, TPictureFormat::PNG, 36, 20, 1, 0, Transparent},
      {"PNG16Bit", [] { return MakePNG(36, 20, TPNGKind::RGB16); }, TPictureFormat::PNG, 36, 20, 1, 0, Rounded16},
      {"PNGGrey16Bit", [] { return MakePNG(36, 20, TPNGKind::Grey16); }, TPictureFormat::PNG, 36, 20, 1, 0,
       [](int q) {
         const uint8_t v = Rounded16(q).R;
         return TRGB{v, v, v};
       }},
      {"TIFFRGB", [] { return MakeTIFF(30, 22, TTIFFKind::RGB); }, TPictureFormat::TIFF, 30, 22},
      {"TIFFQuarterTurn", [] { return MakeTIFF(30, 22, TTIFFKind::RGB, 6); }, TPictureFormat::TIFF, 30, 22},
      {"TIFFMirroredTransposed", [] { return MakeTIFF(30, 22, TTIFFKind::RGB, 7); }, TPictureFormat::TIFF, 30, 22},
      {"TIFFGrey", [] { return MakeTIFF(30, 22, TTIFFKind::Grey); }, TPictureFormat::TIFF, 30, 22, 1, 0,
       [](int q) {
         const auto v = static_cast<uint8_t>(q * 80);
         return TRGB{v, v, v};
       }},
      {"TIFFCMYK", [] { return MakeTIFF(30, 22, TTIFFKind::CMYK); }, TPictureFormat::TIFF, 30, 22},
      {"TIFF16BitAlpha", [] { return MakeTIFF(30, 22, TTIFFKind::RGBA16); }, TPictureFormat::TIFF, 30, 22, 1, 1, Transparent},
      {"TIFFPages", [] { return MakeTIFF(30, 22, TTIFFKind::RGB, 1, 2); }, TPictureFormat::TIFF, 30, 22, 2},
  };
  // libheif writes the colr box of numbers into AVIF files (its HEVC encoder puts them
  // in the stream alone, which it does not give back).
  TReadCase p3{"AvifDisplayP3", [] { return MakeHeif(Heif([](auto& f) { f.Avif = true, f.Primaries = 12, f.Transfer = 13; })); },
               TPictureFormat::AVIF, 48, 32, 1, 24};
  p3.CheckProfile = [](const std::vector<unsigned char>& p) {
    EXPECT_EQ(p, ProfileForPrimaries(12, 13));
    ASSERT_GT(p.size(), 128u);
    EXPECT_EQ(std::string(p.begin() + 16, p.begin() + 20), "RGB ");
  };
  cases.push_back(p3);
  TReadCase icc{"HeifProfile", [profile] { return MakeHeif(Heif([&](auto& f) { f.ICCProfile = profile; })); },
                TPictureFormat::HEIF, 48, 32, 1, 24};
  icc.CheckProfile = [profile](const std::vector<unsigned char>& p) { EXPECT_EQ(p, profile); };
  cases.push_back(icc);
  return cases;
}

class ForeignPictureRead : public testing::TestWithParam<TReadCase> {};

// Each quadrant's centre reads as its colour: the picture is upright, unmirrored, laid
// on white, reduced to 8 bits with rounding.
TEST_P(ForeignPictureRead, GivesThePictureAsShown) {
  const TReadCase& c = GetParam();
  const TBytes bytes = c.Make();
  EXPECT_EQ(SniffPictureFormat(bytes.data(), bytes.size()), c.Format);
  const TForeignHeader header = ReadForeignHeader(bytes, "fixture");
  EXPECT_EQ(header.Width, c.Width);
  EXPECT_EQ(header.Height, c.Height);
  EXPECT_EQ(header.Images, c.Images);
  const TForeignPicture picture = ReadForeignPicture(bytes, "fixture");
  ASSERT_EQ(picture.Raster.Width(), c.Width);
  ASSERT_EQ(picture.Raster.Height(), c.Height);
  ASSERT_EQ(picture.Raster.PixelFormat(), TPixelFormat::pf24bit);
  for (int q = 0; q < 4; ++q) {
    const int x = (q & 1) ? c.Width * 3 / 4 : c.Width / 4, y = (q & 2) ? c.Height * 3 / 4 : c.Height / 4;
    const TRGB got = picture.Raster.Pixel(x, y), want = c.Expected(q);
    EXPECT_NEAR(got.R, want.R, c.Tolerance) << "quadrant " << q;
    EXPECT_NEAR(got.G, want.G, c.Tolerance) << "quadrant " << q;
    EXPECT_NEAR(got.B, want.B, c.Tolerance) << "quadrant " << q;
  }
  c.CheckProfile(picture.ICCProfile);
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignPictureRead, testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return info.param.Name; });

// Colours described by numbers get a profile of their own, but sRGB needs none, and no
// SDR profile describes high dynamic range.
TEST(ColourProfiles, MadeForPrimariesOtherThanSRGB) {
  EXPECT_TRUE(ProfileForPrimaries(1, 13).empty());
  EXPECT_TRUE(ProfileForPrimaries(2, 2).empty());
  EXPECT_TRUE(ProfileForPrimaries(9, 16).empty());
  const std::vector<unsigned char> p3 = ProfileForPrimaries(12, 13), bt2020 = ProfileForPrimaries(9, 1);
  ASSERT_GT(p3.size(), 128u);
  EXPECT_NE(p3, bt2020);
  EXPECT_EQ(std::string(bt2020.begin() + 36, bt2020.begin() + 40), "acsp");
  EXPECT_EQ(ProfileForPrimaries(12, 13), p3);
}

// A file of another name holding JPEG data is read as the JPEG it is, turned as its
// EXIF orientation says.
TEST(ForeignPicture, ReadsJpegContentAsJpeg) {
  TFixtureOptions options;
  options.ExifPayload = OrientationExif(6);
  const TBytes bytes = EncodeFixture(40, 20, options);
  const TForeignPicture picture = ReadForeignPicture(bytes, "photo.heic");
  EXPECT_EQ(picture.Header.Format, TPictureFormat::JPEG);
  EXPECT_EQ(picture.Raster.Width(), 20);
  EXPECT_EQ(picture.Raster.Height(), 40);
}

// A still WebP asked to cover a smaller size is decoded scaled, covering it, its
// alpha laid on white as at full size; an animation is always read whole.
TEST(ForeignPicture, WebPDecodesScaledToCoverASize) {
  const TForeignPicture scaled = ReadForeignPicture(MakeWebP(400, 300, true), "big.webp", 100, 60);
  EXPECT_EQ(scaled.Header.Width, 400);
  EXPECT_EQ(scaled.Raster.Width(), 100);
  EXPECT_EQ(scaled.Raster.Height(), 75);
  for (int q = 0; q < 4; ++q) {
    const TRGB got = scaled.Raster.Pixel((q & 1) ? 75 : 25, (q & 2) ? 56 : 18), want = Transparent(q);
    EXPECT_NEAR(got.R, want.R, 2) << q;
    EXPECT_NEAR(got.G, want.G, 2) << q;
    EXPECT_NEAR(got.B, want.B, 2) << q;
  }
  EXPECT_EQ(ReadForeignPicture(MakeWebP(400, 300, false, 2), "moving.webp", 100, 60).Raster.Width(), 400);
}

// Pictures for a display of high dynamic range are refused by name: an SDR JPEG of them
// would look washed out.
TEST(ForeignPicture, RefusesHighDynamicRange) {
  for (const int transfer : {16, 18}) {
    const TBytes bytes = MakeHeif(Heif([&](auto& f) { f.Avif = true, f.Primaries = 9, f.Transfer = transfer; }));
    try {
      ReadForeignPicture(bytes, "hdr.heic");
      ADD_FAILURE() << "transfer " << transfer << " read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find("\"hdr.heic\""), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find(transfer == 16 ? "PQ" : "HLG"), std::string::npos) << e.Message();
      EXPECT_NE(e.Message().find("high-dynamic-range"), std::string::npos) << e.Message();
    }
  }
}

struct TDamageCase {
  std::string Name;
  std::function<TBytes()> Make;
};
std::ostream& operator<<(std::ostream& out, const TDamageCase& c) { return out << c.Name; }

class ForeignPictureDamage : public testing::TestWithParam<TDamageCase> {};

// Cut anywhere, every format's file fails with a message naming it, and never aborts.
TEST_P(ForeignPictureDamage, CutFilesFailNamingTheFile) {
  const TBytes whole = GetParam().Make();
  for (const size_t keep : {whole.size() / 2, whole.size() * 9 / 10, size_t{40}, size_t{12}}) {
    const TBytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(keep));
    try {
      ReadForeignPicture(cut, "cut.pic");
      ADD_FAILURE() << keep << " of " << whole.size() << " bytes read";
    } catch (const Exception& e) {
      EXPECT_NE(e.Message().find("\"cut.pic\""), std::string::npos) << keep << ": " << e.Message();
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ForeignPictureDamage,
                         testing::Values(TDamageCase{"Heif", [] { return MakeHeif({}); }},
                                         TDamageCase{"Avif", [] { return MakeHeif(Heif([](auto& f) { f.Avif = true; })); }},
                                         TDamageCase{"WebP", [] { return MakeWebP(40, 30, true); }},
                                         TDamageCase{"WebPAnimation", [] { return MakeWebP(40, 30, false, 2); }},
                                         TDamageCase{"PNG", [] { return MakePNG(36, 20, TPNGKind::RGBA); }},
                                         TDamageCase{"TIFF", [] { return MakeTIFF(30, 22, TTIFFKind::RGB); }}),
                         [](const auto& info) { return info.param.Name; });

TEST(ForeignPicture, EmptyAndUnknownFilesFailNamingTheFile) {
  for (const std::string& text : {std::string(), std::string("plain text, no picture")}) {
    const TBytes bytes(text.begin(), text.end());
    try {
      ReadForeignPicture(bytes, "odd.heic");
      ADD_FAILURE() << "read";
    } catch (const EInvalidGraphic& e) {
      EXPECT_NE(e.Message().find("\"odd.heic\""), std::string::npos) << e.Message();
    }
  }
}

TEST(ForeignPicture, SniffsByContent) {
  auto sniff = [](const std::string& text) {
    return SniffPictureFormat(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  };
  const std::string box("\0\0\0\x18", 4);
  EXPECT_EQ(sniff(box + "ftypheic" + std::string(4, '\0') + "mif1heic"), TPictureFormat::HEIF);
  EXPECT_EQ(sniff(box + "ftypmif1" + std::string(4, '\0') + "mif1avif"), TPictureFormat::AVIF);
  EXPECT_EQ(sniff(box + "ftypavif" + std::string(4, '\0') + "mif1avif"), TPictureFormat::AVIF);
  EXPECT_EQ(sniff(box + "ftypisom" + std::string(4, '\0') + "isomavc1"), TPictureFormat::Unknown);
  EXPECT_EQ(sniff(std::string("RIFF\x10\0\0\0WEBPVP8L", 16)), TPictureFormat::WebP);
  EXPECT_EQ(sniff(std::string("RIFF\x10\0\0\0WAVEfmt ", 16)), TPictureFormat::Unknown);
  EXPECT_EQ(sniff(std::string("MM\0*\0\0\0\x08", 8)), TPictureFormat::TIFF);
  EXPECT_EQ(sniff(std::string("II*\0\x08\0\0\0", 8)), TPictureFormat::TIFF);
  EXPECT_EQ(sniff("\x89PNG\r\n\x1A\n"), TPictureFormat::PNG);
  EXPECT_EQ(sniff("\xFF\xD8\xFF\xE0"), TPictureFormat::JPEG);
  EXPECT_EQ(sniff("GIF89a"), TPictureFormat::Unknown);
}

// HEIF's EXIF block starts with an offset to skip: the date taken and GPS come through.
TEST(ForeignPicture, HeifExifReachesTheMetadata) {
  const TBytes bytes = MakeHeif(Heif([](auto& f) { f.Exif = ExifBlock("2024:05:06 07:08:09", 6); }));
  EXPECT_EQ(ReadDateTakenOf(MetadataSourceOf(bytes, "exif.heic"), "exif.heic"), "2024:05:06 07:08:09");
  // The EXIF orientation inside a HEIF is no turn of its own: libheif's boxes are.
  EXPECT_EQ(ReadForeignPicture(bytes, "exif.heic").Raster.Width(), 48);
}

}  // namespace
