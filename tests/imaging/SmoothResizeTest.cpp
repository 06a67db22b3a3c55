// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The box a picture is fitted in, and the smooth filter: its sizes, its repeatability on
// any thread, and its quality against a plain double-precision Lanczos-3 in linear light
// over the whole decode, the oracle the reduced-scale decode must stay close to.

#include <algorithm>
#include <cmath>
#include <memory>
#include <sstream>
#include <thread>

#include "ImagingTestSupport.h"
#include "JPEGImage.h"
#include "Measures.h"
#include "Orientation.h"
#include "ResizeTarget.h"
#include "SmoothResize.h"

using namespace imagingtest;

namespace {

struct TTargetCase {
  int ShownWidth, ShownHeight, BoxWidth, BoxHeight;
  bool Fit, NoEnlarge;
  TResizeTarget Expected;
};

std::ostream& operator<<(std::ostream& out, const TTargetCase& c) {
  return out << c.ShownWidth << "x" << c.ShownHeight << (c.Fit ? " fit in " : " to ") << c.BoxWidth << "x"
             << c.BoxHeight << (c.NoEnlarge ? " not enlarged" : "");
}

class ResizeTarget : public ::testing::TestWithParam<TTargetCase> {};

// The sizes worked out by hand: the side that fills the box is the box's, the other is
// rounded to the nearest pixel (halves up) and never below 1.
TEST_P(ResizeTarget, IsTheLargestSizeInsideTheBox) {
  const TTargetCase& c = GetParam();
  const TResizeTarget t = ResizeTargetOf(c.ShownWidth, c.ShownHeight, c.BoxWidth, c.BoxHeight, c.Fit, c.NoEnlarge);
  EXPECT_EQ(t.Width, c.Expected.Width);
  EXPECT_EQ(t.Height, c.Expected.Height);
  EXPECT_EQ(t.Kept, c.Expected.Kept);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, ResizeTarget,
    ::testing::Values(TTargetCase{4000, 3000, 800, 600, true, false, {800, 600, false}},
                      TTargetCase{6000, 4000, 800, 600, true, false, {800, 533, false}},
                      TTargetCase{3000, 4000, 600, 800, true, false, {600, 800, false}},
                      TTargetCase{6000, 4000, 800, 600, false, false, {800, 600, false}},
                      TTargetCase{1, 1, 800, 600, true, false, {600, 600, false}},
                      TTargetCase{1, 1, 800, 600, true, true, {1, 1, true}},
                      TTargetCase{1, 1, 800, 600, false, true, {1, 1, true}},
                      TTargetCase{13, 7, 800, 600, true, false, {800, 431, false}},
                      TTargetCase{997, 13, 800, 600, true, false, {800, 10, false}},
                      TTargetCase{7919, 1, 800, 600, true, false, {800, 1, false}},
                      TTargetCase{1, 7919, 600, 800, true, false, {1, 800, false}},
                      TTargetCase{4, 3, 6, 6, true, false, {6, 5, false}},     // 4.5: halves up
                      TTargetCase{1000, 3, 500, 500, true, false, {500, 2, false}},  // 1.5
                      TTargetCase{1000, 1, 500, 500, true, false, {500, 1, false}},  // 0.5, at least 1
                      TTargetCase{800, 600, 800, 600, true, true, {800, 600, true}},
                      TTargetCase{801, 600, 800, 600, true, true, {800, 599, false}},
                      TTargetCase{640, 480, 800, 600, true, false, {800, 600, false}},
                      TTargetCase{640, 480, 800, 600, true, true, {640, 480, true}},
                      TTargetCase{900, 100, 800, 600, true, true, {800, 89, false}},
                      TTargetCase{900, 100, 800, 600, false, true, {800, 600, false}},
                      TTargetCase{65500, 65500, 1, 1, true, false, {1, 1, false}},
                      TTargetCase{65500, 1, 65500, 65500, true, false, {65500, 1, false}}));

struct TScaleCase {
  int StoredWidth, StoredHeight, Width, Height;
  int Expected;  // eighths
};

std::ostream& operator<<(std::ostream& out, const TScaleCase& c) {
  return out << c.StoredWidth << "x" << c.StoredHeight << " to " << c.Width << "x" << c.Height;
}

class ReducedScale : public ::testing::TestWithParam<TScaleCase> {};

// The decoder shrinks only while the filter is left a factor of two or more on both
// sides: factors just below and just above 4, 8 and 16 fall on either side.
TEST_P(ReducedScale, LeavesTheFilterAFactorOfTwo) {
  const TScaleCase& c = GetParam();
  EXPECT_EQ(ReducedScaleEighths(c.StoredWidth, c.StoredHeight, c.Width, c.Height), c.Expected);
}

INSTANTIATE_TEST_SUITE_P(Factors, ReducedScale,
                         ::testing::Values(TScaleCase{1, 1, 1, 1, 8}, TScaleCase{100, 75, 800, 600, 8},
                                           TScaleCase{1601, 1201, 800, 600, 8},
                                           TScaleCase{3199, 2400, 800, 600, 8},
                                           TScaleCase{3200, 2400, 800, 600, 4},
                                           TScaleCase{4000, 3000, 800, 600, 4},
                                           TScaleCase{6399, 4800, 800, 600, 4},
                                           TScaleCase{6400, 4800, 800, 600, 2},
                                           TScaleCase{12800, 9599, 800, 600, 2},
                                           TScaleCase{12800, 9600, 800, 600, 1},
                                           TScaleCase{65500, 65500, 1, 1, 1}, TScaleCase{65500, 3, 1, 1, 8}));

// Fine detail at every frequency: a zone plate in each channel, shifted apart, over a
// gradient; what a coarse filter aliases or blurs shows here.
TRGB ZonePlate(int x, int y) {
  auto ring = [&](double k, double phase) {
    const double r2 = static_cast<double>(x) * x + static_cast<double>(y) * y;
    return static_cast<uint8_t>(std::lround(127.5 + 100 * std::sin(k * r2 + phase) + (x + y) % 25));
  };
  return TRGB{ring(0.0009, 0), ring(0.0011, 1), ring(0.0013, 2)};
}

TBytes Fixture(int width, int height, int orientation = 1, TPattern pattern = ZonePlate) {
  TFixtureOptions options;
  options.Quality = 95;
  options.Pattern = std::move(pattern);
  if (orientation != 1) options.ExifPayload = OrientationExif(orientation);
  return EncodeFixture(width, height, options);
}

std::unique_ptr<TJPEGImage> Loaded(const TBytes& bytes) {
  auto image = std::make_unique<TJPEGImage>();
  image->LoadBytes(std::make_shared<const std::vector<unsigned char>>(bytes));
  return image;
}

std::vector<uint8_t> PixelsOf(const TBitmap& raster) {
  std::vector<uint8_t> pixels;
  for (int y = 0; y < raster.Height(); ++y) {
    pixels.insert(pixels.end(), raster.ScanLine(y), raster.ScanLine(y) + raster.RowBytes());
  }
  return pixels;
}

// The oracle: the whole decode as shown, through LanczosReference (Measures.h); and the
// measures of a result against it.
TPlane PlaneOf(const TBitmap& raster) {
  TPlane plane;
  for (int y = 0; y < raster.Height(); ++y) {
    for (int x = 0; x < raster.Width(); ++x) {
      const TRGB p = raster.Pixel(x, y);
      plane.insert(plane.end(), {static_cast<double>(p.R), static_cast<double>(p.G), static_cast<double>(p.B)});
    }
  }
  return plane;
}

TPlane Reference(TJPEGImage& source, int width, int height) {
  const TBitmap& whole = source.DecodedRaster();
  return LanczosReference(PlaneOf(whole), whole.Width(), whole.Height(), width, height);
}

double PSNR(const TBitmap& result, const TPlane& reference) { return ::PSNR(PlaneOf(result), reference); }

double SSIM(const TBitmap& result, const TPlane& reference) {
  return MeanSSIM(PlaneOf(result), reference, result.Width(), result.Height());
}

// Photo-like: light falling across, bands with edges, and grain.
TRGB PhotoLike(int x, int y) {
  uint32_t noise = static_cast<uint32_t>(x) * 2654435761u ^ static_cast<uint32_t>(y) * 40503u;
  noise = noise * 1664525u + 1013904223u;
  const int grain = static_cast<int>(noise >> 28) - 8;
  const int band = ((x / 89 + y / 53) % 6) * 18;
  return TRGB{static_cast<uint8_t>(std::clamp(x / 9 + band + grain, 0, 255)),
              static_cast<uint8_t>(std::clamp(y / 7 + 50 + grain, 0, 255)),
              static_cast<uint8_t>(std::clamp(150 - band + grain + (x * y) % 7, 0, 255))};
}

struct TSmoothCase {
  int Width, Height, Orientation;
  int TargetWidth, TargetHeight;  // as shown
};

std::ostream& operator<<(std::ostream& out, const TSmoothCase& c) {
  return out << c.Width << "x" << c.Height << " orientation " << c.Orientation << " to " << c.TargetWidth << "x"
             << c.TargetHeight;
}

class SmoothResize : public ::testing::TestWithParam<TSmoothCase> {};

// The same bytes on every run and on four threads at once; the size asked for, turned
// as the orientation shows it; a flat picture stays its colour to the last pixel, at
// the edges too (the weights of a window cut by the edge still add up to one).
TEST_P(SmoothResize, GivesTheSizeAskedTheSameBytesEachTimeAndKeepsFlatColour) {
  const TSmoothCase& c = GetParam();
  const auto source = Loaded(Fixture(c.Width, c.Height, c.Orientation));
  const TBitmap first = DecodeSmooth(*source, c.TargetWidth, c.TargetHeight);
  ASSERT_EQ(first.Width(), c.TargetWidth);
  ASSERT_EQ(first.Height(), c.TargetHeight);
  const std::vector<uint8_t> expected = PixelsOf(first);
  std::vector<std::vector<uint8_t>> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) {
    threads.emplace_back([&] { result = PixelsOf(DecodeSmooth(*source, c.TargetWidth, c.TargetHeight)); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& result : results) EXPECT_TRUE(result == expected);

  const auto flat = Loaded(Fixture(c.Width, c.Height, c.Orientation, [](int, int) { return TRGB{200, 64, 23}; }));
  const TBitmap resized = DecodeSmooth(*flat, c.TargetWidth, c.TargetHeight);
  const TRGB colour = resized.Pixel(0, 0);
  const TRGB decoded = flat->DecodedRaster().Pixel(0, 0);
  EXPECT_LE(std::abs(colour.R - decoded.R) + std::abs(colour.G - decoded.G) + std::abs(colour.B - decoded.B), 1);
  int off = 0;
  for (int y = 0; y < resized.Height(); ++y) {
    for (int x = 0; x < resized.Width(); ++x) off += resized.Pixel(x, y) != colour;
  }
  EXPECT_EQ(off, 0) << "pixels not of the flat colour " << int{colour.R} << "," << int{colour.G} << ","
                    << int{colour.B};
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmoothResize,
                         ::testing::Values(TSmoothCase{1, 1, 1, 1, 1}, TSmoothCase{1, 1, 1, 600, 600},
                                           TSmoothCase{1, 1, 6, 7, 5}, TSmoothCase{13, 7, 1, 800, 431},
                                           TSmoothCase{7, 13, 8, 800, 431}, TSmoothCase{997, 13, 1, 800, 10},
                                           TSmoothCase{100, 75, 1, 800, 600}, TSmoothCase{1599, 1199, 1, 800, 600},
                                           TSmoothCase{1601, 1201, 3, 800, 600},
                                           TSmoothCase{3199, 31, 1, 800, 7}, TSmoothCase{3201, 33, 5, 8, 800},
                                           TSmoothCase{6399, 31, 1, 800, 3}, TSmoothCase{6401, 41, 7, 5, 800},
                                           TSmoothCase{12799, 37, 2, 800, 2}, TSmoothCase{12801, 37, 4, 800, 2},
                                           TSmoothCase{40000, 17, 1, 9, 1}, TSmoothCase{211, 401, 1, 211, 401}));

// Every grey level, each a band of whole blocks (so the file holds it exactly), shrunk
// in linear light: the middle of each band comes back as the level itself, the darkest
// too, where a step of light is smallest.
TEST(SmoothResizeLight, EveryGreyLevelComesBackAsItself) {
  constexpr int Band = 32;
  const auto source = Loaded(Fixture(256 * Band, 16, 1, [](int x, int) {
    const auto level = static_cast<uint8_t>(x / Band);
    return TRGB{level, level, level};
  }));
  const TBitmap shrunk = DecodeSmooth(*source, 256 * Band / 2, 8);
  for (int level = 0; level < 256; ++level) {
    const TRGB pixel = shrunk.Pixel(level * Band / 2 + Band / 4, 4);
    EXPECT_EQ(pixel, (TRGB{static_cast<uint8_t>(level), static_cast<uint8_t>(level), static_cast<uint8_t>(level)}))
        << "level " << level;
  }
}

struct TQualityCase {
  int Width, Height, TargetWidth, TargetHeight;
};

std::ostream& operator<<(std::ostream& out, const TQualityCase& c) {
  return out << c.Width << "x" << c.Height << " to " << c.TargetWidth << "x" << c.TargetHeight;
}

class SmoothQuality : public ::testing::TestWithParam<TQualityCase> {};

// On a photo-like picture, where the decoder shrinks first, the result stays within
// 4.5 dB of what the same filter over the whole decode gives against the oracle, and
// above 45 dB. Decoding down to the target's own size or less, the filter left nothing
// to do, loses clearly more. (Detail right at the source's own resolution, a zone plate,
// suffers from any DCT scaling: the rule trades that for speed, as reduced-scale
// thumbnailers do.)
TEST_P(SmoothQuality, ReducedScaleDecodeOnlyWhereItKeepsTheQuality) {
  const TQualityCase& c = GetParam();
  const TBytes bytes = Fixture(c.Width, c.Height, 1, PhotoLike);
  const auto source = Loaded(bytes);
  const TPlane reference = Reference(*Loaded(bytes), c.TargetWidth, c.TargetHeight);
  const int chosen = ReducedScaleEighths(c.Width, c.Height, c.TargetWidth, c.TargetHeight);
  const double whole = PSNR(DecodeSmooth(*source, c.TargetWidth, c.TargetHeight, 8), reference);
  const TBitmap result = DecodeSmooth(*source, c.TargetWidth, c.TargetHeight);
  const double reduced = PSNR(result, reference);
  EXPECT_GE(reduced, whole - 4.5) << "eighths " << chosen;
  EXPECT_GE(reduced, 45.0) << "eighths " << chosen;
  EXPECT_GE(SSIM(result, reference), 0.997) << "eighths " << chosen;
  // The most eighths that decode no more than the target's size.
  const int coarse = std::max(1, 8 * c.TargetWidth / c.Width);
  if (coarse < chosen) {
    const double further = PSNR(DecodeSmooth(*source, c.TargetWidth, c.TargetHeight, coarse), reference);
    EXPECT_LT(further, reduced - 3.0) << "eighths " << coarse << " would have kept the quality";
  }
}

INSTANTIATE_TEST_SUITE_P(Factors, SmoothQuality,
                         ::testing::Values(TQualityCase{1600, 1200, 800, 600}, TQualityCase{1600, 1200, 533, 400},
                                           TQualityCase{1600, 1200, 400, 300}, TQualityCase{1600, 1200, 267, 200},
                                           TQualityCase{1600, 1200, 200, 150}, TQualityCase{1600, 1200, 100, 75},
                                           TQualityCase{1600, 1200, 50, 38}, TQualityCase{1600, 1200, 1700, 1275}));

}  // namespace
