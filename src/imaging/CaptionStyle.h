// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once
// Where a caption goes on a picture and how it looks: the window's caption (top left, 5
// pixels in, white on black, the run's point size) unless quorvel-batch asks otherwise.

#include <cstdint>
#include <string>

#include "Bitmap.h"
#include "TextStamp.h"

enum class TCaptionCorner { TopLeft, TopRight, BottomLeft, BottomRight };

struct TCaptionStyle {
  TCaptionCorner Corner = TCaptionCorner::TopLeft;
  int SizePixels = 0;        // the characters' height in pixels when above 0
  double SizePercent = 0;    // else, when above 0: that share of the picture's shorter side
  TRGB Text = RGBWhite;
  TRGB Background = RGBBlack;
  bool NoBackground = false;  // the glyphs alone, on the picture
  int Margin = 5;             // pixels between the box and the picture's edges

  bool operator==(const TCaptionStyle&) const = default;
  // The window's caption, which may reach past the picture's edges and is clipped there.
  bool IsWindows() const { return *this == TCaptionStyle{}; }
};

// The face every caption is drawn in.
inline constexpr const char* CaptionFace = "Terminal";

// A caption placed on a picture as shown.
struct TCaptionPlace {
  int X = 0, Y = 0;  // the box's top-left corner
  TTextExtent Extent;
  int PointSize = 0;       // what StampText is given
  int PixelsPerInch = 96;

  TPixelRect Box() const { return {X, Y, X + Extent.Width, Y + Extent.Height}; }
};

// text placed on a picture shown width x height, at fontSize points on a display of
// dotsPerInch unless style sets a size. A style other than the window's keeps the box
// inside the picture, margin included, and raises EInvalidGraphic "The picture (<w> x
// <h>) is too small for the caption (<cw> x <ch> with a margin of <m>)" where it does
// not fit.
TCaptionPlace PlaceCaption(const std::string& text, int32_t fontSize, int dotsPerInch, const TCaptionStyle& style,
                           int width, int height);

// Stamps text at place on raster, whose top-left pixel is (originX, originY) of the
// picture as shown, in style's colours.
void StampPlaced(TBitmap& raster, const TCaptionPlace& place, int originX, int originY, const std::string& text,
                 const TCaptionStyle& style);
