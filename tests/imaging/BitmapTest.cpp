// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "Bitmap.h"

#include "ImagingTestSupport.h"
#include "WholePicture.h"
#include "SysUtils.h"

using namespace imagingtest;

namespace {

// A raster whose every pixel has its own colour: R = x, G = y.
TBitmap CoordinateRaster(int width, int height) {
  TBitmap raster;
  raster.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = raster.MutableScanLine(y);
    // Blue is a constant 7, so no pixel here can equal RGBWhite or RGBBlack, and the tests can
    // tell a drawn pixel from an untouched one. Coordinates are cut to 8 bits: they stay unique
    // only up to 256 columns and rows, and the largest raster used is 200 x 100.
    for (int x = 0; x < width; ++x, p += 3) p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = 7;
  }
  return raster;
}

// Later tests rest on this white start: they read a white pixel as one that the drawing never
// reached.
TEST(Bitmap, NewRasterIsWhite24Bit) {
  TBitmap raster;
  raster.SetSize(3, 2);
  EXPECT_EQ(raster.PixelFormat(), TPixelFormat::pf24bit);
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x) EXPECT_EQ(raster.Pixel(x, y), RGBWhite);
  }
}

TEST(Bitmap, ZeroSizeIsEmptyAndNegativeIsRefused) {
  TBitmap raster;
  raster.SetSize(0, 5);
  EXPECT_TRUE(raster.Empty());
  EXPECT_EQ(raster.Width(), 0);
  EXPECT_EQ(ErrorMessage([&] { raster.SetSize(-1, 5); }), "Invalid picture size -1 x 5");
}

TEST(Bitmap, DrawingOnACopyLeavesTheOriginal) {
  TBitmap original;
  original.SetSize(2, 2);
  TBitmap copy = original;
  // Byte 0 of a row is the red of its first pixel. The copy then reads {0, 255, 255}, which also
  // shows that it took over the white of the original.
  copy.MutableScanLine(0)[0] = 0;
  EXPECT_EQ(original.Pixel(0, 0), RGBWhite);
  EXPECT_EQ(copy.Pixel(0, 0), (TRGB{0, 255, 255}));
}

// Name becomes the suffix of the test's name, so within a table it must be unique and hold only
// letters, digits and underscores.
struct TStretchCase {
  std::string Name;
  int SourceWidth, SourceHeight, TargetWidth, TargetHeight;
};

std::ostream& operator<<(std::ostream& out, const TStretchCase& c) { return out << c.Name; }

class BitmapStretch : public ::testing::TestWithParam<TStretchCase> {};

// Every target pixel is exactly one source pixel, at column x * sw / tw and row
// y * sh / th: rows and columns are repeated or dropped, never blended.
TEST_P(BitmapStretch, TakesNearestSourcePixel) {
  const TStretchCase& c = GetParam();
  const TBitmap source = CoordinateRaster(c.SourceWidth, c.SourceHeight);
  TBitmap target;
  target.SetSize(c.TargetWidth, c.TargetHeight);
  DrawStretched(target, source, TRect{0, 0, c.TargetWidth, c.TargetHeight});
  for (int y = 0; y < c.TargetHeight; ++y) {
    for (int x = 0; x < c.TargetWidth; ++x) {
      // Multiplying comes before dividing, as x / TargetWidth alone would be 0 for every column.
      // In Enlarge, column 4 takes source column 4 * 3 / 9 = 1; in Shrink, column 6 takes 6 * 200
      // / 7 = 171.
      const TRGB expected{static_cast<uint8_t>(x * c.SourceWidth / c.TargetWidth),
                          static_cast<uint8_t>(y * c.SourceHeight / c.TargetHeight), 7};
      ASSERT_EQ(target.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// Mixed shrinks across (10 to 4) while it enlarges down (3 to 11), so swapping the two scales
// would show.
INSTANTIATE_TEST_SUITE_P(Table, BitmapStretch,
                         ::testing::Values(TStretchCase{"Enlarge", 3, 2, 9, 6}, TStretchCase{"Shrink", 200, 100, 7, 5},
                                           TStretchCase{"Same", 5, 4, 5, 4}, TStretchCase{"Mixed", 10, 3, 4, 11},
                                           TStretchCase{"OnePixel", 1, 1, 6, 3}),
                         [](const auto& info) { return info.param.Name; });

TEST(Bitmap, StretchFromIndexedSourceGivesPaletteColours) {
  TBitmap source;
  source.Allocate(2, 1, TPixelFormat::pf8bit);
  source.SetPalette({TRGB{1, 2, 3}, TRGB{200, 100, 50}});
  // The indices run against the palette's order, so the left half must come out as entry 1.
  // Columns 0 to 3 map to source columns 0, 0, 1, 1, and both target rows to the single source
  // row.
  source.MutableScanLine(0)[0] = 1;
  source.MutableScanLine(0)[1] = 0;
  TBitmap target;
  target.SetSize(4, 2);
  DrawStretched(target, source, TRect{0, 0, 4, 2});
  EXPECT_EQ(target.Pixel(0, 1), (TRGB{200, 100, 50}));
  EXPECT_EQ(target.Pixel(1, 0), (TRGB{200, 100, 50}));
  EXPECT_EQ(target.Pixel(2, 0), (TRGB{1, 2, 3}));
  EXPECT_EQ(target.Pixel(3, 1), (TRGB{1, 2, 3}));
}

TEST(Bitmap, StretchClipsToTargetAndLeavesTheRest) {
  const TBitmap source = CoordinateRaster(4, 4);
  TBitmap target;
  target.SetSize(6, 6);
  DrawStretched(target, source, TRect{-4, 2, 4, 10});  // 8 x 8: each source pixel 2 x 2
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 6; ++x) {
      // The scale comes from the whole rectangle, not from its visible part: target column 0 is
      // column 4 of the rectangle and shows source column 4 / 2 = 2. Right is exclusive, so column
      // 4 stays white.
      const bool inside = x < 4 && y >= 2;
      const TRGB expected =
          inside ? TRGB{static_cast<uint8_t>((x + 4) / 2), static_cast<uint8_t>((y - 2) / 2), 7} : RGBWhite;
      EXPECT_EQ(target.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// A 5 x 3 stencil:  #.#.#
//                   .###.
//                   #...#
TBitMask Stencil() {
  TBitMask mask;
  // Pitch is the bytes per row. The leftmost pixel is the highest bit, so five pixels fill the top
  // five bits and the low three are padding.
  mask.Width = 5, mask.Height = 3, mask.Pitch = 1;
  mask.Bits = {0b10101000, 0b01110000, 0b10001000};
  return mask;
}

struct TPaintCase {
  std::string Name;
  int X, Y;
  TRect Clip;
};

std::ostream& operator<<(std::ostream& out, const TPaintCase& c) { return out << c.Name; }

class BitmapPaintMask : public ::testing::TestWithParam<TPaintCase> {};

// Exactly the set pixels of the stencil that fall inside both the clip and the raster
// take the colour; no other pixel changes.
TEST_P(BitmapPaintMask, SetsTheStencilsPixelsInsideTheClip) {
  const TPaintCase& c = GetParam();
  const TBitMask mask = Stencil();
  TBitmap raster = CoordinateRaster(8, 6);
  raster.PaintMask(c.X, c.Y, mask, RGBBlack, c.Clip);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      const int mx = x - c.X, my = y - c.Y;
      // The range tests must stand before mask.Set, so that it is asked only about pixels within
      // the stencil. In OffTopLeft, raster pixel (0, 0) is stencil pixel (2, 1), which is set.
      const bool painted = mx >= 0 && my >= 0 && mx < mask.Width && my < mask.Height && mask.Set(mx, my) &&
                           x >= c.Clip.Left && x < c.Clip.Right && y >= c.Clip.Top && y < c.Clip.Bottom;
      const TRGB expected = painted ? RGBBlack : TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
      ASSERT_EQ(raster.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// CutByTheClip leaves stencil columns 1 to 3 of rows 0 and 1, where four pixels are set.
// ClipMissesIt starts at column 6, just past the stencil's last column, 5.
INSTANTIATE_TEST_SUITE_P(Table, BitmapPaintMask,
                         ::testing::Values(TPaintCase{"Inside", 1, 2, TRect{0, 0, 8, 6}},
                                           TPaintCase{"OffTopLeft", -2, -1, TRect{-10, -10, 20, 20}},
                                           TPaintCase{"OffBottomRight", 5, 4, TRect{0, 0, 100, 100}},
                                           TPaintCase{"CutByTheClip", 1, 1, TRect{2, 0, 5, 3}},
                                           TPaintCase{"ClipMissesIt", 1, 1, TRect{6, 0, 8, 6}},
                                           TPaintCase{"FarOutside", -100, 50, TRect{0, 0, 8, 6}}),
                         [](const auto& info) { return info.param.Name; });

TEST(Bitmap, FillRectIsClippedToTheRaster) {
  TBitmap raster = CoordinateRaster(4, 3);
  // Of this rectangle only columns 0 and 1 of rows 1 and 2 lie on the raster.
  raster.FillRect(TRect{-5, 1, 2, 9}, TRGB{9, 9, 9});
  for (int y = 0; y < 3; ++y) {
    for (int x = 0; x < 4; ++x) {
      const TRGB expected = x < 2 && y >= 1 ? TRGB{9, 9, 9} : TRGB{static_cast<uint8_t>(x), static_cast<uint8_t>(y), 7};
      EXPECT_EQ(raster.Pixel(x, y), expected) << x << "," << y;
    }
  }
}

// An indexed raster takes the palette entry nearest to each colour drawn.
TEST(Bitmap, DrawingOnAnIndexedRasterTakesTheNearestEntries) {
  TBitmap raster;
  raster.Allocate(6, 3, TPixelFormat::pf8bit);
  raster.SetPalette({TRGB{10, 10, 10}, TRGB{128, 128, 128}, TRGB{250, 250, 250}});
  // Index 1 is the nearest entry to neither colour drawn below, so a checked pixel that both calls
  // missed would fail.
  std::fill(raster.MutablePixels(), raster.MutablePixels() + 6 * 3, 1);
  raster.FillRect(TRect{0, 0, 6, 3}, TRGB{240, 255, 255});
  raster.PaintMask(0, 0, Stencil(), TRGB{0, 20, 0}, TRect{0, 0, 6, 3});
  // Stencil pixels (0, 0) and (2, 1) are set and take entry 0, nearest to {0, 20, 0}. Pixel (1, 0)
  // is clear and column 5 lies beyond the stencil, so both keep entry 2 from the fill.
  EXPECT_EQ(raster.ScanLine(0)[0], 0);
  EXPECT_EQ(raster.ScanLine(0)[1], 2);
  EXPECT_EQ(raster.ScanLine(1)[2], 0);
  EXPECT_EQ(raster.ScanLine(2)[5], 2);
}

TEST(Bitmap, StretchOfEmptySourceDrawsNothing) {
  TBitmap target;
  target.SetSize(2, 2);
  // An empty source has no pixel to repeat, so the call must return without throwing and leave the
  // target white.
  DrawStretched(target, TBitmap(), TRect{0, 0, 2, 2});
  EXPECT_EQ(target.Pixel(1, 1), RGBWhite);
}

}  // namespace
