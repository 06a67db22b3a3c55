// SPDX-FileCopyrightText: 2026 Tandrel and the Quorvel Free developers
// SPDX-License-Identifier: GPL-3.0-or-later

#include "LosslessCaption.h"

#include <algorithm>
#include <cstring>

#include "JPEGImage.h"
#include "Orientation.h"

namespace {

// The orientation that undoes orientation: each is its own but the two quarter turns.
int Inverse(int orientation) { return orientation == 6 ? 8 : orientation == 8 ? 6 : orientation; }

// The rectangle of the picture as shown that the stored rectangle covers (it may reach
// past the picture's edges, as a patch of whole MCUs does).
TPixelRect ShownRect(int orientation, const TPixelRect& stored, int storedWidth, int storedHeight) {
  // StoredPosition goes from shown to stored, so the inverse orientation with the shown size runs
  // it backwards. With orientation 6 and a picture stored 100 x 50, the block {0, 0, 16, 16} has
  // its corners at (49, 0) and (34, 15), so it shows at {34, 0, 50, 16}.
  int shownWidth = 0, shownHeight = 0;
  ShownSize(orientation, storedWidth, storedHeight, shownWidth, shownHeight);
  const TPixelPosition a = StoredPosition(Inverse(orientation), stored.Left, stored.Top, shownWidth, shownHeight);
  const TPixelPosition b = StoredPosition(Inverse(orientation), stored.Right - 1, stored.Bottom - 1, shownWidth,
                                          shownHeight);
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

}  // namespace

TPixelRect StoredRect(int orientation, const TPixelRect& shown, int storedWidth, int storedHeight) {
  // Without this an empty rectangle would gain an area: Left = Right = 10 maps pixels 10 and 9,
  // which sort into a width of 2.
  if (shown.Left >= shown.Right || shown.Top >= shown.Bottom) return {};
  const TPixelPosition a = StoredPosition(orientation, shown.Left, shown.Top, storedWidth, storedHeight);
  // Right and Bottom are exclusive, so the last pixel inside is mapped; 1 is added back once min
  // and max have sorted corners that a turn or mirror swapped.
  const TPixelPosition b = StoredPosition(orientation, shown.Right - 1, shown.Bottom - 1, storedWidth, storedHeight);
  return {std::min(a.X, b.X), std::min(a.Y, b.Y), std::max(a.X, b.X) + 1, std::max(a.Y, b.Y) + 1};
}

std::vector<unsigned char> CaptionInBlocks(const TJPEGImage& image, const std::string& text, int32_t fontSize,
                                           int dotsPerInch, const TCaptionStyle& style, bool alignToBlocks) {
  const int orientation = image.Orientation();
  const int storedWidth = image.StoredWidth(), storedHeight = image.StoredHeight();
  int shownWidth = 0, shownHeight = 0;
  ShownSize(orientation, storedWidth, storedHeight, shownWidth, shownHeight);
  const TCaptionPlace place = PlaceCaption(text, fontSize, dotsPerInch, style, shownWidth, shownHeight);
  const TPixelRect box = place.Box();
  // A box wholly outside the picture ends up with Left >= Right or Top >= Bottom, which StoredRect
  // turns into an empty rectangle.
  const TPixelRect shownBox{std::max(box.Left, 0), std::max(box.Top, 0), std::min(box.Right, shownWidth),
                            std::min(box.Bottom, shownHeight)};
  const bool fill = alignToBlocks && !style.NoBackground;

  TRepaintMarkers markers;
  markers.ICCProfile = image.ICCProfile;
  if (orientation != 1) markers.ExifPayload = OrientationOnlyExif(orientation);
  // patch and where are in the stored orientation: the patch is turned upright, drawn on, then
  // turned back.
  const TPatchPainter paint = [&](TBitmap& patch, const TPixelRect& where) {
    const TPixelRect shownWhere = ShownRect(orientation, where, storedWidth, storedHeight);
    TBitmap shown = OrientRaster(patch, orientation);
    shown.MutablePixels();  // drawn on apart from patch
    if (fill) {
      // The whole picture as seen from the patch's corner, so the part of an edge block beyond the
      // picture is left out. The fill must precede StampPlaced, or it would cover the text.
      shown.FillRect({-shownWhere.Left, -shownWhere.Top, shownWidth - shownWhere.Left, shownHeight - shownWhere.Top},
                     style.Background);
    }
    StampPlaced(shown, place, shownWhere.Left, shownWhere.Top, text, style);
    if (orientation == 1) {
      patch = shown;
      return;
    }
    for (int y = 0; y < shown.Height(); ++y) {
      const uint8_t* in = shown.ScanLine(y);
      for (int x = 0; x < shown.Width(); ++x, in += 3) {
        // The mapping OrientRaster read through is now written through, which undoes its turn
        // exactly. It takes the patch's size, as x and y count from the patch's own corner.
        const TPixelPosition to = StoredPosition(orientation, x, y, patch.Width(), patch.Height());
        std::memcpy(patch.MutableScanLine(to.Y) + static_cast<size_t>(to.X) * 3, in, 3);
      }
    }
  };
  return RepaintBlocks(image, StoredRect(orientation, shownBox, storedWidth, storedHeight), paint, markers);
}
