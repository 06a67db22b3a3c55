// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "CaptionStyle.h"

#include <algorithm>
#include <cmath>

#include "SysUtils.h"
#include "Translations.h"

// Settles a caption's font size, measures the text at that size and puts its box in the corner the
// style names. A percentage wins over a pixel size, and that over the run's point size.
// StampPlaced then draws with the size kept in the place, so the glyphs match the measured box.
TCaptionPlace PlaceCaption(const std::string& text, int32_t fontSize, int dotsPerInch, const TCaptionStyle& style,
                           int width, int height) {
  TCaptionPlace place;
  place.PointSize = fontSize;
  place.PixelsPerInch = dotsPerInch;
  // A size in pixels is a point size at 72 pixels per inch.
  if (style.SizePercent > 0) {
    // 5 percent of a 3000 x 2000 picture is 100 pixels; the lower limit keeps a tiny picture from
    // asking for size 0.
    const double pixels = std::round(std::min(width, height) * style.SizePercent / 100);
    place.PointSize = static_cast<int>(std::clamp(pixels, 1.0, 10000.0));
    place.PixelsPerInch = 72;
  } else if (style.SizePixels > 0) {
    place.PointSize = style.SizePixels;
    place.PixelsPerInch = 72;
  }
  place.Extent = MeasureText(text, CaptionFace, place.PointSize, place.PixelsPerInch);
  const int margin = style.Margin;
  const bool right = style.Corner == TCaptionCorner::TopRight || style.Corner == TCaptionCorner::BottomRight;
  const bool bottom = style.Corner == TCaptionCorner::BottomLeft || style.Corner == TCaptionCorner::BottomRight;
  place.X = right ? width - margin - place.Extent.Width : margin;
  place.Y = bottom ? height - margin - place.Extent.Height : margin;
  if (style.IsWindows() || place.Extent.Width == 0) return place;
  // An empty or unreadable picture is the decoder's to report.
  if (width <= 0 || height <= 0) return place;
  // The margin counts on both sides: a box 90 wide with a margin of 5 needs 100 pixels.
  if (static_cast<int64_t>(place.Extent.Width) + 2 * margin > width ||
      static_cast<int64_t>(place.Extent.Height) + 2 * margin > height) {
    throw EInvalidGraphic(Format(_("The picture (%d x %d) is too small for the caption (%d x %d with a margin of %d)"),
                                 width, height, place.Extent.Width, place.Extent.Height, margin));
  }
  return place;
}

void StampPlaced(TBitmap& raster, const TCaptionPlace& place, int originX, int originY, const std::string& text,
                 const TCaptionStyle& style) {
  // From picture to raster coordinates: X 500 on a raster that starts at 480 is stamped at 20.
  StampText(raster, place.X - originX, place.Y - originY, text, CaptionFace, place.PointSize, place.PixelsPerInch,
            style.Text, style.Background, !style.NoBackground);
}
