// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextStamp.h"

#include "ImagingTestSupport.h"

using namespace imagingtest;

namespace {

constexpr TRGB Grey{120, 130, 140};

// The smallest rectangle holding every pixel that differs from Grey; empty when none.
TRect ChangedBox(const TBitmap& raster) {
  TRect box{raster.Width(), raster.Height(), 0, 0};
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      if (raster.Pixel(x, y) == Grey) continue;
      box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
    }
  }
  return box.Left < box.Right ? box : TRect{};
}

void Stamp(TBitmap& raster, const std::string& text, int points, int x = 5, int y = 5) {
  StampText(raster, x, y, text, "Terminal", points, 96, RGBWhite, RGBBlack);
}

TEST(TextStamp, PointsBecomeEmPixelsAtTheResolution) {
  EXPECT_EQ(FontPixelHeight(12, 96), 16);
  EXPECT_EQ(FontPixelHeight(14, 96), 19);
  EXPECT_EQ(FontPixelHeight(18, 96), 24);
  EXPECT_EQ(FontPixelHeight(12, 120), 20);
  EXPECT_EQ(FontPixelHeight(18, 0), 24) << "no resolution: 96";
  EXPECT_EQ(FontPixelHeight(0, 96), 16) << "the default height";
}

TEST(TextStamp, FallsBackToAnInstalledFixedPitchFace) {
  const std::string family = ResolveFontFamily("Terminal");
  EXPECT_FALSE(family.empty());
  EXPECT_EQ(ResolveFontFamily("No Such Face Anywhere"), family) << "the same chain for any missing name";
}

class TextStampSize : public ::testing::TestWithParam<int> {};

// The box is the text's cells exactly: from (5, 5), the advances wide and the cell
// high, black with pure white glyph pixels; every other pixel keeps its colour.
TEST_P(TextStampSize, BoxCoversExactlyTheCells) {
  const int points = GetParam();
  const std::string text = "12/31/99 Hello";
  const TTextExtent extent = MeasureText(text, "Terminal", points, 96);
  const TTextExtent one = MeasureText("M", "Terminal", points, 96);
  EXPECT_EQ(extent.Width, one.Width * static_cast<int>(text.size())) << "fixed pitch";
  const int em = FontPixelHeight(points, 96);
  EXPECT_GE(extent.Height, em - 2);
  EXPECT_LE(extent.Height, em * 3 / 2);

  TBitmap raster = FilledRaster(400, 60, Grey);
  Stamp(raster, text, points);
  const TRect box = ChangedBox(raster);
  EXPECT_EQ(box.Left, 5);
  EXPECT_EQ(box.Top, 5);
  EXPECT_EQ(box.Right, 5 + extent.Width);
  EXPECT_EQ(box.Bottom, 5 + extent.Height);
  int white = 0;
  for (int y = box.Top; y < box.Bottom; ++y) {
    for (int x = box.Left; x < box.Right; ++x) {
      const TRGB c = raster.Pixel(x, y);
      ASSERT_TRUE(c == RGBWhite || c == RGBBlack) << x << "," << y;
      white += c == RGBWhite;
    }
  }
  EXPECT_GT(white, extent.Width / 2) << "glyphs drawn";
}

INSTANTIATE_TEST_SUITE_P(CaptionSizes, TextStampSize, ::testing::Values(12, 14, 18, 0));

TEST(TextStamp, LargerSizesGiveLargerCells) {
  const TTextExtent small = MeasureText("A", "Terminal", 12, 96);
  const TTextExtent large = MeasureText("A", "Terminal", 18, 96);
  EXPECT_LT(small.Height, large.Height);
  EXPECT_LE(small.Width, large.Width);
}

TEST(TextStamp, EmptyTextDrawsNothing) {
  TBitmap raster = FilledRaster(40, 40, Grey);
  Stamp(raster, "", 12);
  EXPECT_EQ(ChangedBox(raster).Right, 0);
  EXPECT_EQ(MeasureText("", "Terminal", 12, 96).Width, 0);
}

struct TClipCase {
  int Width, Height;
};

std::ostream& operator<<(std::ostream& out, const TClipCase& c) { return out << c.Width << "x" << c.Height; }

class TextStampClip : public ::testing::TestWithParam<TClipCase> {};

// Whatever falls outside the raster is cut off; pictures at most 5 pixels wide or
// high show no part of the box.
TEST_P(TextStampClip, BoxIsCutAtTheEdges) {
  const TClipCase c = GetParam();
  const TTextExtent extent = MeasureText("A long caption", "Terminal", 12, 96);
  TBitmap raster = FilledRaster(c.Width, c.Height, Grey);
  Stamp(raster, "A long caption", 12);
  const TRect box = ChangedBox(raster);
  if (c.Width <= 5 || c.Height <= 5) {
    EXPECT_EQ(box.Right, 0) << "nothing visible";
    return;
  }
  EXPECT_EQ(box.Left, 5);
  EXPECT_EQ(box.Top, 5);
  EXPECT_EQ(box.Right, std::min(c.Width, 5 + extent.Width));
  EXPECT_EQ(box.Bottom, std::min(c.Height, 5 + extent.Height));
}

INSTANTIATE_TEST_SUITE_P(Sizes, TextStampClip,
                         ::testing::Values(TClipCase{5, 100}, TClipCase{100, 5}, TClipCase{1, 1}, TClipCase{6, 6},
                                           TClipCase{30, 12}, TClipCase{300, 100}));

TEST(TextStamp, NegativeOriginClipsAtTopLeft) {
  const TTextExtent extent = MeasureText("WW", "Terminal", 12, 96);
  TBitmap raster = FilledRaster(50, 50, Grey);
  Stamp(raster, "WW", 12, -3, -4);
  const TRect box = ChangedBox(raster);
  EXPECT_EQ(box.Left, 0);
  EXPECT_EQ(box.Top, 0);
  EXPECT_EQ(box.Right, extent.Width - 3);
  EXPECT_EQ(box.Bottom, extent.Height - 4);
}

// UTF-8 bytes are characters: two characters take two cells, whatever their byte
// count; a stray byte is one character with the missing-glyph shape.
TEST(TextStamp, Utf8TextTakesOneCellPerCharacter) {
  const int cell = MeasureText("M", "Terminal", 12, 96).Width;
  EXPECT_EQ(MeasureText("\xC3\xA9\xE2\x82\xAC", "Terminal", 12, 96).Width, 2 * cell);  // é€
  EXPECT_EQ(MeasureText("a\xFF" "b", "Terminal", 12, 96).Width, 3 * cell);
  EXPECT_EQ(MeasureText("\xF0\x9F\x98\x80", "Terminal", 12, 96).Width, cell) << "a character the face lacks";
}

TEST(TextStamp, IndexedRasterGetsNearestPaletteEntries) {
  TBitmap raster;
  raster.Allocate(80, 40, TPixelFormat::pf8bit);
  std::vector<TRGB> greys;
  for (int i = 0; i < 236; ++i) {
    const auto v = static_cast<uint8_t>((i * 255 + 117) / 235);
    greys.push_back(TRGB{v, v, v});
  }
  raster.SetPalette(greys);
  std::fill(raster.MutablePixels(), raster.MutablePixels() + 80 * 40, 100);
  StampText(raster, 5, 5, "Hi", "Terminal", 12, 96, RGBWhite, RGBBlack);
  const TTextExtent extent = MeasureText("Hi", "Terminal", 12, 96);
  int white = 0;
  for (int y = 0; y < 40; ++y) {
    for (int x = 0; x < 80; ++x) {
      const uint8_t index = raster.ScanLine(y)[x];
      const bool inBox = x >= 5 && y >= 5 && x < 5 + extent.Width && y < 5 + extent.Height;
      if (!inBox) {
        ASSERT_EQ(index, 100);
      } else {
        ASSERT_TRUE(index == 0 || index == 235);
        white += index == 235;
      }
    }
  }
  EXPECT_GT(white, 0);
}

}  // namespace
