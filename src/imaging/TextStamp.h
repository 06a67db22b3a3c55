// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// One line of text burnt into a raster: glyphs two-coloured (no antialiasing) on an
// opaque box that covers exactly the text's character cells. The only place that
// talks to FreeType and fontconfig.

#include <string>

#include "Bitmap.h"

// The character height (em, without internal leading) that pointSize asks for at
// pixelsPerInch: round(|size| x R / 72); a size of 0 asks for the default, 16 pixels.
int FontPixelHeight(int pointSize, int pixelsPerInch);

// The family that faceName resolves to: faceName itself where a face of that name is
// installed, else "Terminus (TTF)", else "Terminus", else the system's monospace face.
// Raises EInvalidGraphic when no face at all can be found.
std::string ResolveFontFamily(const std::string& faceName);

// The box StampText fills: the sum of the glyph advances by the font's cell height
// (ascent plus descent). An empty text measures 0 x 0.
struct TTextExtent {
  int Width = 0;
  int Height = 0;
};
TTextExtent MeasureText(const std::string& text, const std::string& faceName, int pointSize, int pixelsPerInch);

// Draws text (UTF-8; a character the face lacks shows its missing-glyph shape) as one
// line with (x, y) the top-left corner of its cells: the box filled with background,
// the glyph pixels in textColour. Clipped to the raster; no other pixel changes; an
// empty text draws nothing. An indexed raster takes the nearest palette entries.
void StampText(TBitmap& raster, int x, int y, const std::string& text, const std::string& faceName,
               int pointSize, int pixelsPerInch, TRGB textColour, TRGB backgroundColour);
