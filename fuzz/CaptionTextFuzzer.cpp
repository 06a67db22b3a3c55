// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

// Any bytes as a caption: through the fallback faces, the bidirectional algorithm and
// shaping. Checked on every input: the box is what MeasureText says, starts at (5, 5)
// and holds every changed pixel, which is black or white; every glyph names a face of the layout and a byte of the text.

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "TextStamp.h"

namespace {

// Captions are typed into one line; longer inputs only repeat what shorter ones reach.
constexpr size_t kMaxBytes = 512;
constexpr TRGB Grey{120, 130, 140};

void Require(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > kMaxBytes) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const TTextLayout layout = LayoutText(text, "Terminal", 12, 96);
  const TTextExtent extent = MeasureText(text, "Terminal", 12, 96);
  Require(extent.Width == layout.Extent.Width && extent.Height == layout.Extent.Height);
  if (text.empty()) Require(layout.Glyphs.empty() && extent.Width == 0);
  for (const TLaidGlyph& glyph : layout.Glyphs) {
    Require(glyph.Face >= 0 && static_cast<size_t>(glyph.Face) < layout.Families.size());
    Require(glyph.Cluster < text.size());
  }

  const int width = std::min(extent.Width, 2000) + 20;
  const int height = extent.Height + 20;
  TBitmap raster;
  raster.SetSize(width, height);
  for (int y = 0; y < height; ++y) {
    uint8_t* p = raster.MutableScanLine(y);
    for (int x = 0; x < width; ++x, p += 3) p[0] = Grey.R, p[1] = Grey.G, p[2] = Grey.B;
  }
  StampText(raster, 5, 5, text, "Terminal", 12, 96, RGBWhite, RGBBlack);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const TRGB c = raster.Pixel(x, y);
      const bool inBox = x >= 5 && y >= 5 && x < 5 + extent.Width && y < 5 + extent.Height;
      Require(inBox ? (c == RGBWhite || c == RGBBlack) : c == Grey);
    }
  }
  return 0;
}
