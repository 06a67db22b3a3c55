// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "TextStamp.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "ImagingTestSupport.h"
#include "WholePicture.h"  // TRect

using namespace imagingtest;

namespace {

constexpr TRGB Grey{120, 130, 140};

// The smallest rectangle holding every pixel whose colour passes; empty when none.
TRect BoxWhere(const TBitmap& raster, const std::function<bool(TRGB)>& passes) {
  TRect box{raster.Width(), raster.Height(), 0, 0};
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      if (!passes(raster.Pixel(x, y))) continue;
      box.Left = std::min(box.Left, x), box.Top = std::min(box.Top, y);
      box.Right = std::max(box.Right, x + 1), box.Bottom = std::max(box.Bottom, y + 1);
    }
  }
  return box.Left < box.Right ? box : TRect{};
}

TRect ChangedBox(const TBitmap& raster) {
  return BoxWhere(raster, [](TRGB c) { return !(c == Grey); });
}

std::vector<uint8_t> PixelsOf(const TBitmap& raster) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < raster.Height(); ++y) pixels.insert(pixels.end(), raster.ScanLine(y), raster.ScanLine(y) + raster.RowBytes());
  return pixels;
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
  EXPECT_EQ(MeasureText("\xCD\xB8\xCD\xB8", "Terminal", 12, 96).Width, 2 * cell)
      << "U+0378, which no face has: one missing-glyph box each";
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

// The text of each layout glyph's cluster, in the order the glyphs are drawn (left to
// right); glyphs of one cluster (a conjunct, a letter with its marks) count once.
std::vector<size_t> VisualClusters(const TTextLayout& layout) {
  std::vector<size_t> clusters;
  for (const TLaidGlyph& glyph : layout.Glyphs) {
    if (clusters.empty() || clusters.back() != glyph.Cluster) clusters.push_back(glyph.Cluster);
  }
  return clusters;
}

// Whether some installed face that the stamp may fall back on (scalable, not a colour
// face) has code; asked of fontconfig's own tool, not of the code under test.
bool FaceInstalledFor(uint32_t code) {
  char command[96];
  std::snprintf(command, sizeof command, "fc-list -q ':charset=%x:scalable=true:color=false'", code);
  return std::system(command) == 0;
}

struct TScriptCase {
  const char* Script;
  const char* Text;
  uint32_t Sample;    // a character of the text that a face must have for the test to run
  const char* Fonts;  // Debian packages with a face for it, for the skip message
  bool Plain;         // the caption face has it and it needs no shaping: drawn as always
};

std::ostream& operator<<(std::ostream& out, const TScriptCase& c) { return out << c.Script; }

class TextStampScript : public ::testing::TestWithParam<TScriptCase> {
protected:
  void SetUp() override {
    if (!FaceInstalledFor(GetParam().Sample)) {
      SKIP_FOR_MISSING_PACKAGE("no installed face has " << GetParam().Script << " letters (install " << GetParam().Fonts << ")");
    }
  }
};

// Every character comes from a face that has it, drawn at the asked pixel height: real
// glyphs, not the missing-glyph box; the box is the text's advance wide, from (5, 5).
TEST_P(TextStampScript, DrawsRealGlyphsAtTheAskedHeight) {
  const std::string text = GetParam().Text;
  std::vector<int> inkHeights;
  for (const int points : {12, 18}) {
    SCOPED_TRACE(points);
    const TTextLayout layout = LayoutText(text, "Terminal", points, 96);
    ASSERT_FALSE(layout.Glyphs.empty());
    EXPECT_EQ(layout.Shaped, !GetParam().Plain);
    int advances = 0;
    for (const TLaidGlyph& glyph : layout.Glyphs) {
      EXPECT_NE(glyph.Glyph, 0u) << layout.Families[static_cast<size_t>(glyph.Face)] << " at byte " << glyph.Cluster;
      advances += glyph.Advance;
    }
    EXPECT_NEAR(layout.Extent.Width, advances, 1);
    EXPECT_GE(layout.Extent.Height, MeasureText("M", "Terminal", points, 96).Height) << "at least the caption cell";

    TBitmap raster = FilledRaster(400, 80, Grey);
    Stamp(raster, text, points);
    const TRect box = ChangedBox(raster);
    EXPECT_EQ(box.Left, 5);
    EXPECT_EQ(box.Top, 5);
    EXPECT_EQ(box.Right, 5 + layout.Extent.Width);
    EXPECT_EQ(box.Bottom, 5 + layout.Extent.Height);
    const TRect ink = BoxWhere(raster, [](TRGB c) { return c == RGBWhite; });
    const int em = FontPixelHeight(points, 96);
    EXPECT_GE(ink.Bottom - ink.Top, em / 2);
    EXPECT_LE(ink.Bottom - ink.Top, em * 3 / 2);
    inkHeights.push_back(ink.Bottom - ink.Top);

    // As many characters that no face has draw as many boxes: other pixels.
    std::string unknown;
    for (size_t i = 0; i < layout.Glyphs.size(); ++i) unknown += "\xCD\xB8";
    TBitmap boxes = FilledRaster(400, 80, Grey);
    Stamp(boxes, unknown, points);
    EXPECT_GT(MaxDifference(boxes, raster, [](int, int) { return true; }), 0);
  }
  EXPECT_GT(inkHeights[1], inkHeights[0]) << "a larger size draws larger glyphs";
}

INSTANTIATE_TEST_SUITE_P(
    Scripts, TextStampScript,
    ::testing::Values(TScriptCase{"CJK", "\xE5\x86\x99\xE7\x9C\x9F", 0x5199, "fonts-wqy-microhei", false},  // 写真
                      TScriptCase{"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", 0x0645,
                                  "fonts-dejavu-core", false},  // مرحبا
                      TScriptCase{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", 0x05E9,
                                  "fonts-dejavu-core", false},  // שלום
                      TScriptCase{"Devanagari", "\xE0\xA4\xA8\xE0\xA4\xAE\xE0\xA4\xB8\xE0\xA5\x8D\xE0\xA4\xA4\xE0\xA5\x87",
                                  0x0928, "fonts-lohit-deva", false},  // नमस्ते
                      TScriptCase{"Thai", "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5",
                                  0x0E2A, "fonts-tlwg-loma", false},  // สวัสดี
                      TScriptCase{"Cyrillic", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82", 0x041F,
                                  "fonts-terminus", true},  // Привет
                      TScriptCase{"Greek", "\xCE\x9A\xCE\xB1\xCE\xBB\xCE\xB7\xCE\xBC\xCE\xAD\xCF\x81\xCE\xB1",
                                  0x039A, "fonts-terminus", true}),  // Καλημέρα
    [](const ::testing::TestParamInfo<TScriptCase>& info) { return std::string(info.param.Script); });

// Arabic letters take the forms that join them to their neighbours: each letter of
// the word is drawn with another glyph than the same letter standing alone.
TEST(TextStamp, ArabicLettersJoin) {
  if (!FaceInstalledFor(0x0645)) SKIP_FOR_MISSING_PACKAGE("no installed face has Arabic letters (install fonts-dejavu-core)");
  const std::string word = "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7";  // مرحبا
  const TTextLayout joined = LayoutText(word, "Terminal", 18, 96);
  ASSERT_EQ(joined.Glyphs.size(), 5u);
  for (const TLaidGlyph& glyph : joined.Glyphs) {
    const std::string letter = word.substr(glyph.Cluster, 2);
    const TTextLayout alone = LayoutText(letter, "Terminal", 18, 96);
    ASSERT_EQ(alone.Glyphs.size(), 1u);
    EXPECT_EQ(joined.Families[static_cast<size_t>(glyph.Face)], alone.Families[static_cast<size_t>(alone.Glyphs[0].Face)]);
    EXPECT_NE(glyph.Glyph, alone.Glyphs[0].Glyph) << "letter at byte " << glyph.Cluster << " keeps its isolated form";
  }
}

struct TOrderCase {
  const char* Name;
  const char* Text;
  std::vector<size_t> Clusters;  // byte offsets of the characters, left to right as drawn
  uint32_t Sample = 0x05E9;      // a character that a face must have for the test to run
};

std::ostream& operator<<(std::ostream& out, const TOrderCase& c) { return out << c.Name; }

class TextStampOrder : public ::testing::TestWithParam<TOrderCase> {};

// Right-to-left words read from right to left, left-to-right text keeps its order, and
// a line takes the direction of its first strong character.
TEST_P(TextStampOrder, CharactersStandInReadingOrder) {
  if (!FaceInstalledFor(GetParam().Sample)) {
    SKIP_FOR_MISSING_PACKAGE("no installed face has U+" << std::hex << GetParam().Sample << " (install fonts-dejavu-core)");
  }
  const TTextLayout layout = LayoutText(GetParam().Text, "Terminal", 12, 96);
  EXPECT_EQ(VisualClusters(layout), GetParam().Clusters);
  for (size_t i = 1; i < layout.Glyphs.size(); ++i) EXPECT_GE(layout.Glyphs[i].X, layout.Glyphs[i - 1].X);
  EXPECT_EQ(layout.Glyphs.front().X, 0) << "the line starts at the box's left edge";
}

// שלום is four two-byte letters at bytes 0, 2, 4, 6 (shin, lamed, vav, final mem); so
// is مرحبا, five.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextStampOrder,
    ::testing::Values(TOrderCase{"Hebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {6, 4, 2, 0}},
                      TOrderCase{"Arabic", "\xD9\x85\xD8\xB1\xD8\xAD\xD8\xA8\xD8\xA7", {8, 6, 4, 2, 0}, 0x0645},
                      TOrderCase{"HebrewInLatin", "ab \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D cd",
                                 {0, 1, 2, 9, 7, 5, 3, 11, 12, 13}},
                      TOrderCase{"LatinInHebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D ab",
                                 {9, 10, 8, 6, 4, 2, 0}},
                      TOrderCase{"DateInHebrew", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 12/31",
                                 {9, 10, 11, 12, 13, 8, 6, 4, 2, 0}}),
    [](const ::testing::TestParamInfo<TOrderCase>& info) { return std::string(info.param.Name); });

// A caption mixing a date, Chinese and Latin keeps its order; the parts the caption face
// has look exactly as they do alone, and the Chinese comes from another face.
TEST(TextStamp, MixedCaptionKeepsItsOrder) {
  if (!FaceInstalledFor(0x5199)) SKIP_FOR_MISSING_PACKAGE("no installed face has Chinese characters (install fonts-wqy-microhei)");
  const std::string date = "2026-12-16 ";
  const std::string text = date + "\xE5\x86\x99\xE7\x9C\x9F caf\xC3\xA9";  // 2026-12-16 写真 café
  const TTextLayout layout = LayoutText(text, "Terminal", 12, 96);
  const std::vector<size_t> clusters = VisualClusters(layout);
  EXPECT_TRUE(std::is_sorted(clusters.begin(), clusters.end()));
  EXPECT_EQ(clusters.size(), 18u) << "one glyph per character";

  const TTextLayout alone = LayoutText(date, "Terminal", 12, 96);
  ASSERT_EQ(alone.Glyphs.size(), date.size());
  for (size_t i = 0; i < date.size(); ++i) {
    EXPECT_EQ(layout.Glyphs[i].Face, 0);
    EXPECT_EQ(layout.Glyphs[i].Glyph, alone.Glyphs[i].Glyph);
    EXPECT_EQ(layout.Glyphs[i].X, alone.Glyphs[i].X);
  }
  const TLaidGlyph& han = layout.Glyphs[date.size()];
  EXPECT_NE(han.Face, 0) << "drawn from " << layout.Families[static_cast<size_t>(han.Face)];
  EXPECT_EQ(layout.Extent.Width, MeasureText(text, "Terminal", 12, 96).Width);
}

// A caption's faces are its own: laid out after another caption that opened other
// fallback faces at the same size, it names only the faces its glyphs come from, as
// it does laid out first.
TEST(TextStamp, LayoutNamesOnlyTheFacesItDrawsFrom) {
  if (!FaceInstalledFor(0x5199) || !FaceInstalledFor(0x0915)) {
    SKIP_FOR_MISSING_PACKAGE("no installed face has Chinese or Devanagari (install fonts-wqy-microhei, fonts-lohit-deva)");
  }
  const int points = 17;  // a size of its own: these captions are laid out here first
  LayoutText("åç", "Terminal", points, 96);  // 写真
  const TTextLayout devanagari = LayoutText("à¤ x", "Terminal", points, 96);  // क x
  ASSERT_GE(devanagari.Families.size(), 2u);
  for (size_t face = 0; face < devanagari.Families.size(); ++face) {
    EXPECT_TRUE(std::any_of(devanagari.Glyphs.begin(), devanagari.Glyphs.end(),
                            [&](const TLaidGlyph& glyph) { return static_cast<size_t>(glyph.Face) == face; }))
        << devanagari.Families[face] << " draws nothing";
  }
}

// Threads that stamp captions not laid out before, the same one and others at once,
// each get the pixels that one thread alone gets.
TEST(TextStamp, ThreadsStampingAtOnceGetThePixelsOfOneAlone) {
  constexpr int Threads = 6;
  auto text = [](int i) { return "Threads " + std::to_string(i % 2) + (i % 3 == 0 ? " Ø¹Ø±Ø¨Ù" : ""); };
  auto points = [](int i) { return 19 + i % 2; };  // sizes of their own: laid out here first
  std::vector<TBitmap> together(Threads);
  std::vector<std::thread> threads;
  for (int i = 0; i < Threads; ++i) {
    threads.emplace_back([&, i] {
      together[static_cast<size_t>(i)] = FilledRaster(200, 40, Grey);
      Stamp(together[static_cast<size_t>(i)], text(i), points(i));
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (int i = 0; i < Threads; ++i) {
    TBitmap alone = FilledRaster(200, 40, Grey);
    Stamp(alone, text(i), points(i));
    EXPECT_EQ(PixelsOf(together[static_cast<size_t>(i)]), PixelsOf(alone)) << "thread " << i;
  }
}

// A combining accent sits on its letter instead of taking a cell of its own.
TEST(TextStamp, CombiningMarkSharesItsLettersCell) {
  const int cell = MeasureText("M", "Terminal", 12, 96).Width;
  EXPECT_EQ(MeasureText("e\xCC\x81", "Terminal", 12, 96).Width, cell);  // e + U+0301
}

}  // namespace
