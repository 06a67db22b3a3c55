// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// The streamed operations write exactly the bytes of the whole-picture path (decode all,
// turn, then stretch or stamp), for every sampling layout libjpeg accepts, baseline and
// progressive, with restarts or cut short, at odd sizes, for targets down, far down, up
// and of another shape, under every EXIF orientation. Row skipping is where they could
// part: libjpeg's own skipping is exact only for some layouts.

#include <sstream>

#include "ImageOps.h"
#include "ImagingTestSupport.h"
#include "WholePicture.h"

using namespace imagingtest;

namespace {

// Edges and texture in every channel, so that a row taken from the wrong place, or
// upsampled from the wrong neighbours, changes the output.
TRGB Texture(int x, int y) {
  return TRGB{static_cast<uint8_t>((x * 7 + y * 3) ^ (x / 5 * 40)), static_cast<uint8_t>(y * 5 + (x % 13) * 9),
              static_cast<uint8_t>(((x / 8 + y / 8) % 2) * 160 + x + y * 11)};
}

enum class TKind { Baseline, Progressive, Restarts, ProgressiveCutShort };

const char* KindName(TKind kind) {
  switch (kind) {
    case TKind::Baseline: return "baseline";
    case TKind::Progressive: return "progressive";
    case TKind::Restarts: return "restarts";
    case TKind::ProgressiveCutShort: return "progressive cut short";
  }
  return "";
}

TBytes Picture(const TLayout& layout, TKind kind, int width, int height, int orientation) {
  TFixtureOptions options;
  options.Greyscale = layout.size() == 1;
  options.Sampling = layout;
  options.Progressive = kind == TKind::Progressive || kind == TKind::ProgressiveCutShort;
  options.RestartRows = kind == TKind::Restarts ? 1 : 0;
  options.Pattern = Texture;
  if (orientation != 1) options.ExifPayload = OrientationExif(orientation);
  TBytes bytes = EncodeFixture(width, height, options);
  // Later scans missing: libjpeg smooths the blocks whose coefficients are unfinished.
  // Cut where a scan begins, so that libjpeg meets the end of the data between scans.
  if (kind == TKind::ProgressiveCutShort) {
    std::vector<size_t> scans;
    for (size_t i = 0; i + 1 < bytes.size(); ++i) {
      if (bytes[i] == 0xFF && bytes[i + 1] == 0xDA) scans.push_back(i);
    }
    bytes.resize(scans[scans.size() / 2]);
  }
  return bytes;
}

struct TSize {
  int Width, Height;
};

// Source sizes (none a multiple of 8; tall enough to skip whole iMCU rows, narrow
// enough that libjpeg upsamples without context) and the targets each is resized to.
struct TSourceSize {
  TSize Source;
  std::vector<TSize> Targets;
};
const std::vector<TSourceSize> ResizeSizes = {
    {{61, 45}, {{20, 15}, {150, 110}, {33, 50}}},
    {{37, 203}, {{9, 7}, {20, 15}}},
    {{4, 67}, {{3, 9}}},
    {{97, 5}, {{20, 3}}},
};

struct TLayoutCase {
  TLayout Layout;
  int Index;  // spreads the kinds and orientations over the layouts
};

std::ostream& operator<<(std::ostream& out, const TLayoutCase& c) { return out << LayoutName(c.Layout); }

std::vector<TLayoutCase> EveryLayout() {
  std::vector<TLayoutCase> cases;
  for (const TLayout& layout : AcceptedColourLayouts()) cases.push_back({layout, static_cast<int>(cases.size())});
  // Greyscale, one component of any factors: never skipped, as its rows are dithered.
  for (int h = 1; h <= 4; ++h) {
    for (int v = 1; v <= 4; ++v) cases.push_back({TLayout{{h, v}}, static_cast<int>(cases.size())});
  }
  return cases;
}

class Exactness : public ::testing::TestWithParam<TLayoutCase> {
protected:
  // Runs job on bytes as file pic.jpg and compares the result with expected; a mismatch
  // is noted with what was asked.
  void Compare(const TBytes& bytes, const TImageJob& job, const TBytes& expected, const std::string& what) {
    const std::string path = Folder / "pic.jpg";
    WriteAll(path, bytes);
    const TRewrittenPicture result = RewritePicture(nullptr, path, job);
    if (!result.Bytes || *result.Bytes != expected) Mismatches << "\n  " << what;
  }

  TTempFolder Folder;
  std::ostringstream Mismatches;
};

TEST_P(Exactness, ResizeWritesWhatTheWholePictureGives) {
  const TLayoutCase& c = GetParam();
  const TKind extra = c.Index % 2 == 0 ? TKind::Restarts : TKind::ProgressiveCutShort;
  int step = c.Index;
  for (const TKind kind : {TKind::Baseline, TKind::Progressive, extra}) {
    for (const TSourceSize& size : ResizeSizes) {
      for (const TSize& target : size.Targets) {
        const int orientation = step++ % 8 + 1;
        const TBytes bytes = Picture(c.Layout, kind, size.Source.Width, size.Source.Height, orientation);
        TImageJob job;
        job.Resize = true;
        job.Width = target.Width;
        job.Height = target.Height;
        std::ostringstream what;
        what << KindName(kind) << " " << size.Source.Width << "x" << size.Source.Height << " orientation "
             << orientation << " to " << target.Width << "x" << target.Height;
        Compare(bytes, job, WholePictureResize(bytes, target.Width, target.Height), what.str());
      }
    }
  }
  EXPECT_EQ(Mismatches.str(), "") << "differs from the whole-picture path for " << LayoutName(c.Layout);
}

// The caption's stream reads every row; the caption after a resize reads the resize's
// bytes as they would come back from the file.
TEST_P(Exactness, CaptionWritesWhatTheWholePictureGives) {
  const TLayoutCase& c = GetParam();
  const TKind kind = static_cast<TKind>(c.Index % 4);
  const int orientation = c.Index % 8 + 1;
  const TBytes bytes = Picture(c.Layout, kind, 61, 45, orientation);
  TImageJob job;
  job.Caption = true;
  job.Text = "12/31/99 Exact";
  job.FontSize = 12;
  const std::string what = std::string(KindName(kind)) + " orientation " + std::to_string(orientation);
  Compare(bytes, job, WholePictureCaption(bytes, job.Text, 12, 96), "caption, " + what);
  job.Resize = true;
  job.Width = 40;
  job.Height = 30;
  Compare(bytes, job, WholePictureCaption(WholePictureResize(bytes, 40, 30), job.Text, 12, 96),
          "resize and caption, " + what);
  EXPECT_EQ(Mismatches.str(), "") << "differs from the whole-picture path for " << LayoutName(c.Layout);
}

INSTANTIATE_TEST_SUITE_P(Layouts, Exactness, ::testing::ValuesIn(EveryLayout()),
                         [](const auto& info) {
                           return (info.param.Layout.size() == 1 ? "Grey_" : "") + LayoutName(info.param.Layout);
                         });

}  // namespace
