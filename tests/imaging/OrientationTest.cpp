// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Pictures whose EXIF Orientation tag says how to show them come out as they are shown:
// both operations turn the pixels, the probe reports the shown size, the caption goes
// into the shown top-left corner, and the written file carries no tag.

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Picture.h"
#include "TextStamp.h"

using namespace imagingtest;

namespace {

constexpr int StoredWidth = 96, StoredHeight = 64, Marker = 16;
constexpr TRGB Red{255, 0, 0}, Blue{0, 0, 255}, Light{200, 200, 200};

// Stored top-left corner red, stored top-right corner blue, the rest light grey.
TRGB Marked(int x, int y) {
  if (y < Marker && x < Marker) return Red;
  if (y < Marker && x >= StoredWidth - Marker) return Blue;
  return Light;
}

TBytes MarkedPicture(const TBytes& exif) {
  TFixtureOptions options;
  options.Quality = 100;
  options.FullChroma = true;
  options.Pattern = Marked;
  options.ExifPayload = exif;
  return EncodeFixture(StoredWidth, StoredHeight, options);
}

enum TCorner { TopLeft, TopRight, BottomLeft, BottomRight };

// The colour near a corner, 2 pixels in from both edges.
TRGB CornerColour(const TBitmap& raster, TCorner corner) {
  const int x = corner == TopLeft || corner == BottomLeft ? 2 : raster.Width() - 3;
  const int y = corner == TopLeft || corner == TopRight ? 2 : raster.Height() - 3;
  return raster.Pixel(x, y);
}

TBitmap DecodeFile(const std::string& path) {
  TJPEGImage image;
  image.LoadFile(path);
  return image.DecodedRaster();
}

TBytes CutShort(TBytes bytes, size_t length) {
  bytes.resize(length);
  return bytes;
}

struct TOrientationCase {
  std::string Name;
  TBytes Exif;
  bool Turned;                // shown with rows and columns exchanged
  TCorner Red, Blue;          // where the stored top-left and top-right corners are shown
};

std::ostream& operator<<(std::ostream& out, const TOrientationCase& c) { return out << c.Name; }

class Orientation : public ::testing::TestWithParam<TOrientationCase> {
protected:
  void ExpectShownPicture(const std::string& path, int scale) {
    const TOrientationCase& c = GetParam();
    const TBytes written = ReadAll(path);
    EXPECT_EQ(FindSegment(Segments(written), 0xE1), nullptr) << "no EXIF, so no Orientation tag";
    const TBitmap out = DecodeFile(path);
    EXPECT_EQ(out.Width(), (c.Turned ? StoredHeight : StoredWidth) * scale);
    EXPECT_EQ(out.Height(), (c.Turned ? StoredWidth : StoredHeight) * scale);
    EXPECT_LE(ChannelDistance(CornerColour(out, c.Red), Red), 60) << "stored top-left corner";
    EXPECT_LE(ChannelDistance(CornerColour(out, c.Blue), Blue), 60) << "stored top-right corner";
    for (const TCorner other : {TopLeft, TopRight, BottomLeft, BottomRight}) {
      if (other != c.Red && other != c.Blue) {
        EXPECT_LE(ChannelDistance(CornerColour(out, other), Light), 30);
      }
    }
  }
};

// Resizing to twice the shown size: the probe and the turned target follow the shown
// size, and the marked corners land where a viewer shows them.
TEST_P(Orientation, ResizeWritesThePictureAsShown) {
  const TOrientationCase& c = GetParam();
  TTempFolder folder;
  const std::string path = folder / "o.jpg";
  WriteAll(path, MarkedPicture(c.Exif));
  TPictureHolder image1(105, 33);
  ResizeImage(image1, path, 2 * StoredWidth, 2 * StoredHeight);
  EXPECT_EQ(image1.Width(), c.Turned ? StoredHeight : StoredWidth);
  EXPECT_EQ(image1.Height(), c.Turned ? StoredWidth : StoredHeight);
  ExpectShownPicture(path, 2);
}

// The caption (here one blank: a plain black box) lands in the shown top-left corner.
TEST_P(Orientation, CaptionGoesIntoTheShownTopLeftCorner) {
  TTempFolder folder;
  const std::string path = folder / "o.jpg";
  WriteAll(path, MarkedPicture(GetParam().Exif));
  AddCaption(path, " ", 12);
  ExpectShownPicture(path, 1);
  const TTextExtent box = MeasureText(" ", "Terminal", 12, ScreenPixelsPerInch());
  ASSERT_GT(box.Width, 4);
  EXPECT_LE(ChannelDistance(DecodeFile(path).Pixel(5 + box.Width / 2, 5 + box.Height / 2), RGBBlack), 40);
}

INSTANTIATE_TEST_SUITE_P(
    Tags, Orientation,
    ::testing::Values(TOrientationCase{"NoTag", {}, false, TopLeft, TopRight},
                      TOrientationCase{"AsStored1", OrientationExif(1), false, TopLeft, TopRight},
                      TOrientationCase{"Mirrored2", OrientationExif(2), false, TopRight, TopLeft},
                      TOrientationCase{"HalfTurn3", OrientationExif(3), false, BottomRight, BottomLeft},
                      TOrientationCase{"UpsideDown4", OrientationExif(4), false, BottomLeft, BottomRight},
                      TOrientationCase{"Transposed5", OrientationExif(5), true, TopLeft, BottomLeft},
                      TOrientationCase{"QuarterClockwise6", OrientationExif(6), true, TopRight, BottomRight},
                      TOrientationCase{"Transversed7", OrientationExif(7), true, BottomRight, TopRight},
                      TOrientationCase{"QuarterAnticlockwise8", OrientationExif(8), true, BottomLeft, TopLeft},
                      // Unusable tags count as no tag.
                      TOrientationCase{"OutOfRange0", OrientationExif(0), false, TopLeft, TopRight},
                      TOrientationCase{"OutOfRange9", OrientationExif(9), false, TopLeft, TopRight},
                      TOrientationCase{"WrongType", OrientationExif(6, 2), false, TopLeft, TopRight},
                      TOrientationCase{"CutShort", CutShort(OrientationExif(6), 17), false, TopLeft, TopRight},
                      TOrientationCase{"NotExif", TBytes{'h', 't', 't', 'p', 0, 1, 2}, false, TopLeft, TopRight}),
    [](const auto& info) { return info.param.Name; });

// An unusable tag changes nothing at all: the bytes written are those of the untagged
// picture.
TEST(Orientation, UnusableTagWritesTheUntaggedBytes) {
  TTempFolder folder;
  WriteAll(folder / "plain.jpg", MarkedPicture({}));
  WriteAll(folder / "tagged.jpg", MarkedPicture(OrientationExif(42)));
  for (const std::string name : {"plain.jpg", "tagged.jpg"}) {
    TPictureHolder image1(105, 33);
    ResizeImage(image1, folder / name, 150, 100);
    AddCaption(folder / name, "1/2/3", 14);
  }
  EXPECT_EQ(ReadAll(folder / "plain.jpg"), ReadAll(folder / "tagged.jpg"));
}

TEST(Orientation, LoadedImageReportsTagAndShownSize) {
  TTempFolder folder;
  WriteAll(folder / "o.jpg", MarkedPicture(OrientationExif(6)));
  TJPEGImage image;
  image.LoadFile(folder / "o.jpg");
  EXPECT_EQ(image.Orientation(), 6);
  EXPECT_EQ(image.StoredWidth(), StoredWidth);
  EXPECT_EQ(image.Width(), StoredHeight);
  EXPECT_EQ(image.Height(), StoredWidth);
}

}  // namespace
