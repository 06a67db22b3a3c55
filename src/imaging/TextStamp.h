// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One line of text burnt into a raster: glyphs two-coloured (no antialiasing) on an
// opaque box that covers exactly the text's character cells. The only place that
// talks to FreeType, fontconfig, HarfBuzz and FriBidi.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Bitmap.h"

// The character height (em, without internal leading) that pointSize asks for at
// pixelsPerInch: round(|size| x R / 72); a size of 0 asks for the default, 16 pixels.
int FontPixelHeight(int pointSize, int pixelsPerInch);

// The family that faceName resolves to: faceName itself where a face of that name is
// installed, else "Terminus (TTF)", else "Terminus", else the system's monospace face.
// Raises EInvalidGraphic when no face at all can be found.
std::string ResolveFontFamily(const std::string& faceName);

// The box StampText fills: the sum of the glyph advances by the font's cell height
// (ascent plus descent; for shaped text, grown to hold every glyph drawn). An empty
// text measures 0 x 0.
struct TTextExtent {
  int Width = 0;
  int Height = 0;
};
TTextExtent MeasureText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch);

// One glyph of a laid-out line.
struct TLaidGlyph {
  int Face = 0;         // index into TTextLayout::Families
  unsigned Glyph = 0;   // the glyph's number in that face; 0 is the missing-glyph shape
  int64_t X = 0;        // pixels from the box's left edge to the glyph's origin
  int Y = 0;            // pixels the origin is raised above the baseline
  int Advance = 0;      // pixels the pen moves on after it
  size_t Cluster = 0;   // byte offset in the text of the first character it draws
};

// A line as StampText draws it. A text whose characters the caption face all has and
// which needs no shaping or reordering (Latin, Greek, Cyrillic, ...) is one glyph of
// that face per character, side by side, as it always was. Any other text takes each
// character the caption face lacks from the installed face that has it (fontconfig's
// order of preference), is put in reading order by the Unicode bidirectional algorithm
// (the line's direction from its first strong character) and shaped run by run, at the
// same pixel size; the box grows where a glyph reaches beyond the caption face's cell.
struct TTextLayout {
  std::vector<std::string> Families;  // the faces' families; the caption face first
  std::vector<TLaidGlyph> Glyphs;     // left to right as drawn
  TTextExtent Extent;
  int Baseline = 0;                   // pixels from the box's top
  bool Shaped = false;                // false: drawn character by character
};
TTextLayout LayoutText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch);

// Draws text (UTF-8) laid out as LayoutText says, with (x, y) the top-left corner of
// its box: the box filled with background, the glyph pixels in textColour. A
// character no installed face has shows the caption face's missing-glyph shape.
// Clipped to the raster; no other pixel changes; an empty text draws nothing. An
// indexed raster takes the nearest palette entries. Without fillBox the glyphs go on
// the raster's own pixels.
void StampText(TBitmap& raster, int x, int y, const std::string& text, const std::string& faceName,
               int pointSize, int pixelsPerInch, TRGB textColour, TRGB backgroundColour, bool fillBox = true);
